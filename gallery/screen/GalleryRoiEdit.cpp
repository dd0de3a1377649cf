// The ROI edit wizard of the items page: groups, then ROIs, then the one
// state they all get.
#include "gallery/screen/GalleryScreen.h"

#include "gallery/ImageModel.h"
#include "gallery/RoisEditSteps.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QVector>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {
std::string currentImagesetKey(const ImageModel* model)
{
    const wxGalleryFolder* tile = model ? model->currentFolder() : nullptr;
    return tile ? tile->imagesetKey : std::string();
}
} // namespace

void GalleryScreen::setupRoiEditWizard()
{
    roiEditWizard = new wxVirtualWizard(this);
    roiEditWizard->setFinishButtonText(QStringLiteral("Copy"));
    roiEditStepOne = new RoisEditStepOne(this);
    roiEditStepTwo = new RoisEditStepTwo(this);
    roiEditStepThree = new RoisEditStepThree(this);
    roiEditWizard->addStep(roiEditStepOne, QStringLiteral("Roi Group Selection"));
    roiEditWizard->addStep(roiEditStepTwo, QStringLiteral("Roi Selection"));
    roiEditWizard->addStep(roiEditStepThree, QStringLiteral("New Roi State Selection"));

    connect(roiEditStepOne, &RoisEditStepOne::anyRoiGroupSelected, roiEditWizard,
            &wxVirtualWizard::setNextButtonEnabled, Qt::DirectConnection);
    connect(roiEditStepOne, &RoisEditStepOne::stepOneHidden, this, [this] {
        // Closing the wizard hides page one too: only a step forward loads.
        if (!roiEditWizard->isVisible())
            return;
        roiEditWizard->setEnabled(false);
        emit signalDisplayNotification(QStringLiteral("Setting up ROIs"), true, -1, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        roiEditStepTwo->loadRoiGroups(roiEditStepOne->checkedGroupIds(), false);
    }, Qt::DirectConnection);
    connect(roiEditStepTwo, &RoisEditStepTwo::anyRoiGroupSelected, roiEditWizard,
            [this](bool) { roiEditWizard->setNextButtonEnabled(!roiEditStepTwo->selectedRoiIds().empty()); },
            Qt::DirectConnection);
    connect(roiEditStepTwo, &RoisEditStepTwo::stepTwoHidden, this,
            [this] { roiEditStepThree->loadImageset(currentImagesetKey(imageModel)); }, Qt::DirectConnection);
    connect(roiEditStepTwo, &RoisEditStepTwo::signalHideNotification, this, [this] {
        emit signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        roiEditWizard->setEnabled(true);
    });
    connect(roiEditStepThree, &RoisEditStepThree::anyRoiGroupSelected, roiEditWizard,
            &wxVirtualWizard::setNextButtonEnabled, Qt::DirectConnection);
    connect(roiEditWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        const std::vector<int> ids = roiEditStepTwo->selectedRoiIds();
        applyRoiStateEdit(QVector<int>(ids.begin(), ids.end()), roiEditStepThree->selectedStateId());
    }, Qt::DirectConnection);

    connect(editRoiStatesButton, &QPushButton::clicked, this, &GalleryScreen::slotOpenRoiEditWizard);
}

void GalleryScreen::slotOpenRoiEditWizard()
{
    emit signalRequestLockScreen(true);
    roiEditStepOne->loadImageset(currentImagesetKey(imageModel));
    m_runners.wizard(roiEditWizard);
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
