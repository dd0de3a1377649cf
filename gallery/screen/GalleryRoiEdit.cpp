// The ROI edit wizard of the items page: groups, then ROIs, then the one
// state they all get.
#include "gallery/screen/GalleryRoiEdit.h"

#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "gallery/ImageModel.h"
#include "gallery/RoisEditSteps.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/wxIconButton.h"
#include "storage/Database.h"
#include "storage/RowAccess.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QVector>

#include <iostream>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// The limit is exclusive: 10 ROIs change without a notice, 11 bring one up and disable the wizard
// meanwhile.
constexpr int kRoiEditNoticeAbove = 10;  // ROIs

// Gives an empty key when there is no model or no current folder. Steps one and three both load
// through it, so the groups and the states offered come from the same open imageset.
std::string currentImagesetKey(const ImageModel* model)
{
    const wxGalleryFolder* tile = model ? model->currentFolder() : nullptr;
    return tile ? tile->imagesetKey : std::string();
}
} // namespace

GalleryRoiEdit::GalleryRoiEdit(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Needs the items page with its ROI states button to exist already, since the last connect reaches
// into it. The steps are chained by their hidden signals: leaving one page loads the next from
// what was chosen.
void GalleryRoiEdit::build()
{
    roiEditWizard = new wxVirtualWizard(p.host);
    roiEditWizard->setFinishButtonText(QStringLiteral("Copy"));
    roiEditStepOne = new RoisEditStepOne(p.host);
    roiEditStepTwo = new RoisEditStepTwo(p.host);
    roiEditStepThree = new RoisEditStepThree(p.host);
    roiEditWizard->addStep(roiEditStepOne, QStringLiteral("Roi Group Selection"));
    roiEditWizard->addStep(roiEditStepTwo, QStringLiteral("Roi Selection"));
    roiEditWizard->addStep(roiEditStepThree, QStringLiteral("New Roi State Selection"));

    connect(roiEditStepOne, &RoisEditStepOne::anyRoiGroupSelected, roiEditWizard,
            &wxVirtualWizard::setNextButtonEnabled, Qt::DirectConnection);
    connect(roiEditStepOne, &RoisEditStepOne::stepOneHidden, this, [this] {
        // Closing the wizard hides page one too: only a step forward loads.
        if (!roiEditWizard->isVisible())
            return;
        // The wizard stays disabled after this handler returns. Step two's signalHideNotification
        // enables it again, so a load that never sends that signal would leave it locked.
        roiEditWizard->setEnabled(false);
        emit p.notices->signalDisplayNotification(QStringLiteral("Setting up ROIs"), true, -1, QString());
        // Lets the notice paint before the load starts; user input is held back so that no click
        // arrives in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        roiEditStepTwo->loadRoiGroups(roiEditStepOne->checkedGroupIds(), false);
    }, Qt::DirectConnection);
    // The flag sent with the signal is ignored: Next depends on whether at least one ROI is
    // selected, not on a group being ticked.
    connect(roiEditStepTwo, &RoisEditStepTwo::anyRoiGroupSelected, roiEditWizard,
            [this](bool) { roiEditWizard->setNextButtonEnabled(!roiEditStepTwo->selectedRoiIds().empty()); },
            Qt::DirectConnection);
    connect(roiEditStepTwo, &RoisEditStepTwo::stepTwoHidden, this,
            [this] { roiEditStepThree->loadImageset(currentImagesetKey(p.items->model())); }, Qt::DirectConnection);
    connect(roiEditStepTwo, &RoisEditStepTwo::signalHideNotification, this, [this] {
        emit p.notices->signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        roiEditWizard->setEnabled(true);
    });
    connect(roiEditStepThree, &RoisEditStepThree::anyRoiGroupSelected, roiEditWizard,
            &wxVirtualWizard::setNextButtonEnabled, Qt::DirectConnection);
    connect(roiEditWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        const std::vector<int> ids = roiEditStepTwo->selectedRoiIds();
        applyRoiStateEdit(QVector<int>(ids.begin(), ids.end()), roiEditStepThree->selectedStateId());
    }, Qt::DirectConnection);

    connect(p.items->roiStatesButton(), &QPushButton::clicked, this, &GalleryRoiEdit::slotOpenRoiEditWizard);
}

// Step one is loaded before the wizard runs, so it shows the groups of the imageset open now. The
// screen lock spans the whole run and is lifted once the runner returns, whether the wizard was
// finished or cancelled.
void GalleryRoiEdit::slotOpenRoiEditWizard()
{
    emit p.notices->signalRequestLockScreen(true);
    roiEditStepOne->loadImageset(currentImagesetKey(p.items->model()));
    p.runners->wizard(roiEditWizard);
    emit p.notices->signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// A new state for many ROIs

void GalleryRoiEdit::applyRoiStateEdit(const QVector<int>& roiIds, int stateId)
{
    // A state id of -1 means that no state was chosen.
    if (roiIds.isEmpty() || stateId == -1)
        return;
    const bool notice = roiIds.size() > kRoiEditNoticeAbove;
    if (notice) {
        if (roiEditWizard)
            roiEditWizard->setEnabled(false);
        emit p.notices->signalDisplayNotification(QStringLiteral("Coping ROI state..."), true, -1, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A database error is caught and logged here, so the code below still takes the notice down
    // and enables the wizard again.
    try {
        // The state first: a ROI loses its old link only for one that exists,
        // and all of them change together or not at all.
        int groupId = 0;
        // groupId stays 0 when the query finds no row, and the test below then leaves every ROI as
        // it was.
        rowaccess::forEachRow("SELECT group_id FROM states WHERE id = ?", {stateId},
                              [&](SQLite::Statement& st) { groupId = rowaccess::columnInt(st, 0); });
        if (groupId > 0) {
            LocalTransaction transaction;
            for (int roiId : roiIds) {
                // The update also tells whether the ROI exists: 0 changed rows skips it, so no
                // link is inserted for a missing ROI.
                if (rowaccess::runChecked("UPDATE rois SET roi_group_id = ? WHERE id = ?", {groupId, roiId}) == 0)
                    continue;  // no such ROI
                // All old links go before the new one is added. A ROI linked to states 2 and 5
                // that gets state 9 of group 3 ends in group 3 with 9 as its single link.
                rowaccess::runChecked("DELETE FROM roi_states WHERE roi_id = ?", {roiId});
                rowaccess::runChecked("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roiId, stateId});
            }
            transaction.commit();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (notice) {
        if (roiEditWizard)
            roiEditWizard->setEnabled(true);
        emit p.notices->signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}


} // namespace oxel_train_gui
