#include "genai/GenAIScreen.h"

#include "genai/DefectWizardSetName.h"
#include "genai/GenerateWizardDefectSize.h"
#include "genai/GenerateWizardPages.h"
#include "models/PredictionContext.h"
#include "models/PredictionWizardStepTwo.h"
#include "server/RemoteLists.h"
#include "session_exchange/ImagesetDownloadWizard.h"
#include "session_exchange/SynchData.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QStackedWidget>

namespace oxel_train_gui {

namespace {

// Forwards a page's notifications and lock requests to the screen.
template <class Page>
void forwardPageSignals(GenAIScreen* screen, Page* page)
{
    QObject::connect(page, &Page::signalDisplayNotification, screen,
                     [screen](QString text1, bool progress, int duration, QString text2) {
                         emit screen->signalDisplayNotification(text1, progress, duration, text2);
                     });
}

void forwardSyncSignals(GenAIScreen* screen, SynchData* sync, oxel_gui::wxVirtualWizard* wizard)
{
    QObject::connect(sync, &SynchData::setNextButtonEnabled, wizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    QObject::connect(sync, &SynchData::setCloseButtonDisabled, wizard,
                     &oxel_gui::wxVirtualWizard::setCloseButtonDisabled);
    forwardPageSignals(screen, sync);
    QObject::connect(sync, &SynchData::signalHideNotification, screen, &GenAIScreen::signalHideNotification);
    // The page connects as soon as it is made: its errors count only while it is open.
    QObject::connect(sync, &SynchData::signalSSHErrorOccured, screen, [screen, sync](QString error) {
        if (sync->isVisible())
            emit screen->signalDisplayNotification(error, false, 2000, QString());
    });
    QObject::connect(wizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, screen,
                     &GenAIScreen::signalRequestLockScreen);
}

void wireImagesetPage(GenAIScreen* screen, oxel_gui::PredictionWizardStepTwo* page, oxel_gui::wxVirtualWizard* wizard)
{
    using Page = oxel_gui::PredictionWizardStepTwo;
    forwardPageSignals(screen, page);
    QObject::connect(page, &Page::signalRequestLockScreen, screen, &GenAIScreen::signalRequestLockScreen);
    QObject::connect(page, &Page::signalHideNotification, screen, &GenAIScreen::signalHideNotification);
    QObject::connect(page, &Page::signalDisableWizard, wizard, &QWidget::setDisabled);
}

} // namespace

void GenAIScreen::buildWizards()
{
    using Page = oxel_gui::PredictionWizardStepTwo;

    m_defectWizard = new oxel_gui::wxVirtualWizard(this);
    m_defectWizard->setFinishButtonText(QStringLiteral("Start Embedding"));
    m_defectImagesetPage = new Page(m_defectWizard);
    m_defectImagesetPage->setFixedSize(570, 450);
    m_defectImagesetPage->mode = 2;
    m_defectDetails = new oxel_gui::DefectWizardSetName(m_defectWizard);
    m_defectSync = new SynchData(this, false, false);
    m_defectWizard->addStep(m_defectImagesetPage, QStringLiteral("Select GenAI Defect Dataset"));
    m_defectWizard->addStep(m_defectDetails, QStringLiteral("Provide Defect Details"));
    m_defectWizard->addStep(m_defectSync, QStringLiteral("Synchronization"));

    wireImagesetPage(this, m_defectImagesetPage, m_defectWizard);
    connect(m_defectImagesetPage, &Page::setNextButtonEnabled, this, [this](bool enabled) {
        m_defectWizard->setNextButtonEnabled(enabled);
        std::vector<std::string> names;
        for (const Http::DtoDefectGenAI& defect : m_defects)
            names.push_back(defect.defect_name);
        m_defectDetails->setExistingDefectNames(names);
        m_defectDetails->reset();
    });
    connect(m_defectDetails, &oxel_gui::DefectWizardSetName::setNextButtonEnabled, m_defectWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_defectDetails, &oxel_gui::DefectWizardSetName::setNextButtonEnabled, m_defectSync,
            &SynchData::slotClearWidget);
    forwardPageSignals(this, m_defectDetails);
    forwardSyncSignals(this, m_defectSync, m_defectWizard);
    connect(m_defectWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { slotStartDefectEmbedding(); });

    m_generateWizard = new oxel_gui::wxVirtualWizard(this);
    m_generateWizard->setFinishButtonText(QStringLiteral("Generate"));
    m_baseImagesetPage = new Page(m_generateWizard);
    m_baseImagesetPage->setFixedSize(570, 480);
    m_baseImagesetPage->mode = 1;
    m_datasetName = new oxel_gui::GenerateWizardDatasetName(m_generateWizard);
    m_parameters = new oxel_gui::GenerateWizardParameters(m_generateWizard);
    m_defectSize = new oxel_gui::GenerateWizardDefectSize(m_generateWizard);
    m_generateSync = new SynchData(this, false, false);
    m_generateWizard->addStep(m_baseImagesetPage, QStringLiteral("Select GenAI Base Dataset"));
    m_generateWizard->addStep(m_datasetName, QStringLiteral("Give a Name to Generated Dataset"));
    m_generateWizard->addStep(m_parameters, QStringLiteral("Set Parameters"));
    m_generateWizard->addStep(m_defectSize, QStringLiteral("Set Defect Size"));
    m_generateWizard->addStep(m_generateSync, QStringLiteral("Synchronization"));
    m_wizardOverlay = new QLabel(QStringLiteral(" "), m_generateWizard);
    m_wizardOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    m_wizardOverlay->hide();

    wireImagesetPage(this, m_baseImagesetPage, m_generateWizard);
    connect(m_baseImagesetPage, &Page::setNextButtonEnabled, this, [this](bool enabled) {
        m_generateWizard->setNextButtonEnabled(enabled);
        std::vector<std::string> names;
        for (const Http::DtoImageset& imageset : remoteImagesets)
            names.push_back(imageset.name);
        m_datasetName->setExistingDatasetNames(names);
        m_datasetName->clearName();
    });
    connect(m_datasetName, &oxel_gui::GenerateWizardDatasetName::setNextButtonEnabled, m_generateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_datasetName, &oxel_gui::GenerateWizardDatasetName::setNextButtonEnabled, m_generateSync,
            &SynchData::slotClearWidget);
    forwardPageSignals(this, m_datasetName);
    connect(m_parameters, &oxel_gui::GenerateWizardParameters::setNextButtonEnabled, m_generateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_parameters, &oxel_gui::GenerateWizardParameters::lockParentWidget, this, [this](bool lock) {
        m_wizardOverlay->resize(m_generateWizard->size());
        m_wizardOverlay->setVisible(lock);
        if (lock)
            m_wizardOverlay->raise();
        m_wizardOverlay->repaint();
    });
    connect(m_defectSize, &oxel_gui::GenerateWizardDefectSize::setNextButtonEnabled, m_generateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    forwardSyncSignals(this, m_generateSync, m_generateWizard);
    connect(m_generateWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { slotStartGenerateData(); });

    m_downloadWizard = new oxel_gui::ImagesetDownloadWizard(this);
    forwardPageSignals(this, m_downloadWizard);
    connect(m_downloadWizard, &oxel_gui::ImagesetDownloadWizard::signalDisplayNotificationWithPercentage, this,
            &GenAIScreen::signalDisplayNotificationWithPercentage);
    connect(m_downloadWizard, &oxel_gui::ImagesetDownloadWizard::signalHideNotification, this,
            &GenAIScreen::signalHideNotification);
}

bool GenAIScreen::guardTaskStart()
{
    if (jobInProgress || activeTaskRunning) {
        notify(QStringLiteral("You cannot start a GenAI operation during an active task."), false, 2000);
        return false;
    }
    return true;
}

void GenAIScreen::runModal(QWidget* widget)
{
    if (modalRunner) {
        modalRunner(widget);
        return;
    }
    if (auto* wizard = qobject_cast<oxel_gui::wxVirtualWizard*>(widget))
        wizard->run();
    else if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->exec();
}

void GenAIScreen::openDefectWizard()
{
    if (!guardTaskStart())
        return;
    emit signalRequestLockScreen(true);
    runModal(m_defectWizard);
    emit signalRequestLockScreen(false);
}

void GenAIScreen::openGenerateWizard(std::string defect_key, std::string defect_name)
{
    m_chosenDefectName = QString::fromStdString(defect_name);
    if (!guardTaskStart())
        return;
    for (const Http::DtoDefectGenAI& defect : m_defects) {
        if (defect.defect_key == defect_key) {
            m_defectSize->setDefaultSize(defect.default_size);
            m_defectSize->setMaxSize(defect.max_size);
            break;
        }
    }
    emit signalRequestLockScreen(true);
    runModal(m_generateWizard);
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
