/*
 * Builds the two GenAI wizards once, at construction, and opens them on request. Pages report
 * through signals: their button states go to the wizard, while notices and lock requests go to the
 * shared GenAINotices. A change on an early page also resets the pages that depend on it, so that
 * old input does not travel along. A finished wizard only emits a start signal; the values stay in
 * the pages, which are reached through the accessors. Both open methods pass guardTaskStart first
 * and hold the screen lock while the wizard runs.
 */
#include "genai/GenAIWizards.h"

#include "genai/DefectWizardSetName.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIParts.h"
#include "genai/GenerateWizardDefectSize.h"
#include "genai/GenerateWizardPages.h"
#include "models/PredictionContext.h"
#include "models/PredictionWizardStepTwo.h"
#include "server/RemoteLists.h"
#include "session_exchange/SynchData.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QStackedWidget>

namespace oxel_train_gui {

namespace {

// Shared by both wizards, as each has its own sync page. The page drives the wizard's next and
// close buttons, and its messages go to notices. The wizard's own lock requests are forwarded here
// too, so a wizard without this call would not lock the screen.
void forwardSyncSignals(GenAINotices* notices, SynchData* sync, oxel_gui::wxVirtualWizard* wizard)
{
    QObject::connect(sync, &SynchData::setNextButtonEnabled, wizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    QObject::connect(sync, &SynchData::setCloseButtonDisabled, wizard,
                     &oxel_gui::wxVirtualWizard::setCloseButtonDisabled);
    forwardPageNotifications(notices, sync);
    QObject::connect(sync, &SynchData::signalHideNotification, notices, &GenAINotices::signalHideNotification);
    // The page connects as soon as it is made: its errors count only while it is open.
    QObject::connect(sync, &SynchData::signalSSHErrorOccured, notices, [notices, sync](QString error) {
        // Tested when the error arrives, not when the signal is connected; an error that comes
        // while the page is hidden is dropped without a notice.
        if (sync->isVisible())
            notices->notify(error, false, 2000);
    });
    QObject::connect(wizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, notices,
                     &GenAINotices::signalRequestLockScreen);
}

// Leaves out the page's setNextButtonEnabled: each builder connects that itself, because it must
// also refresh the page that follows.
void wireImagesetPage(GenAINotices* notices, oxel_gui::PredictionWizardStepTwo* page,
                      oxel_gui::wxVirtualWizard* wizard)
{
    using Page = oxel_gui::PredictionWizardStepTwo;
    forwardPageNotifications(notices, page);
    QObject::connect(page, &Page::signalRequestLockScreen, notices, &GenAINotices::signalRequestLockScreen);
    QObject::connect(page, &Page::signalHideNotification, notices, &GenAINotices::signalHideNotification);
    QObject::connect(page, &Page::signalDisableWizard, wizard, &QWidget::setDisabled);
}

} // namespace

// Only a reference to parts is kept, so the struct has to outlive this object. Its host and
// notices are used during construction and must be set by then; library and modals are read later,
// when a page changes or a wizard opens.
GenAIWizards::GenAIWizards(const GenAIParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    buildDefectWizard();
    buildGenerateWizard();
}

// The order of the addStep calls is the order the user walks through: imageset, details,
// synchronization. The wiring comes after all pages exist, since some connections join two of
// them.
void GenAIWizards::buildDefectWizard()
{
    using Page = oxel_gui::PredictionWizardStepTwo;
    QWidget* host = m_parts.host;
    GenAINotices* notices = m_parts.notices;

    m_defectWizard = new oxel_gui::wxVirtualWizard(host);
    m_defectWizard->setFinishButtonText(QStringLiteral("Start Embedding"));
    m_defectImagesetPage = new Page(m_defectWizard);
    m_defectImagesetPage->setFixedSize(570, 450);
    m_defectImagesetPage->mode = 2;
    m_defectDetails = new oxel_gui::DefectWizardSetName(m_defectWizard);
    m_defectSync = new SynchData(host, false, false);
    m_defectWizard->addStep(m_defectImagesetPage, QStringLiteral("Select GenAI Defect Dataset"));
    m_defectWizard->addStep(m_defectDetails, QStringLiteral("Provide Defect Details"));
    m_defectWizard->addStep(m_defectSync, QStringLiteral("Synchronization"));

    wireImagesetPage(notices, m_defectImagesetPage, m_defectWizard);
    // Runs on each report of the imageset page, enabled or not. The names are taken from the
    // library at that moment, so the details page checks against the current defects, and the
    // reset after it drops what was entered for an earlier choice.
    connect(m_defectImagesetPage, &Page::setNextButtonEnabled, this, [this](bool enabled) {
        m_defectWizard->setNextButtonEnabled(enabled);
        std::vector<std::string> names;
        for (const Http::DtoDefectGenAI& defect : m_parts.library->defects())
            names.push_back(defect.defect_name);
        m_defectDetails->setExistingDefectNames(names);
        m_defectDetails->reset();
    });
    connect(m_defectDetails, &oxel_gui::DefectWizardSetName::setNextButtonEnabled, m_defectWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // The sync page follows the details, so a new verdict there also runs its slotClearWidget and
    // the page does not keep its earlier state.
    connect(m_defectDetails, &oxel_gui::DefectWizardSetName::setNextButtonEnabled, m_defectSync,
            &SynchData::slotClearWidget);
    forwardPageNotifications(notices, m_defectDetails);
    forwardSyncSignals(notices, m_defectSync, m_defectWizard);
    // The signal carries no data. GenAIScreen::startTask reads name, description and token count
    // from the details page, so that page must not be reset between this signal and the request.
    connect(m_defectWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { emit signalStartDefectEmbedding(); });
}

// Same pattern as the defect wizard with two more pages, for the parameters and the defect size.
// Those two only drive the next button; the dataset name also clears the sync page.
void GenAIWizards::buildGenerateWizard()
{
    using Page = oxel_gui::PredictionWizardStepTwo;
    QWidget* host = m_parts.host;
    GenAINotices* notices = m_parts.notices;

    m_generateWizard = new oxel_gui::wxVirtualWizard(host);
    m_generateWizard->setFinishButtonText(QStringLiteral("Generate"));
    m_baseImagesetPage = new Page(m_generateWizard);
    m_baseImagesetPage->setFixedSize(570, 480);
    m_baseImagesetPage->mode = 1;
    m_datasetName = new oxel_gui::GenerateWizardDatasetName(m_generateWizard);
    m_parameters = new oxel_gui::GenerateWizardParameters(m_generateWizard);
    m_defectSize = new oxel_gui::GenerateWizardDefectSize(m_generateWizard);
    m_generateSync = new SynchData(host, false, false);
    m_generateWizard->addStep(m_baseImagesetPage, QStringLiteral("Select GenAI Base Dataset"));
    m_generateWizard->addStep(m_datasetName, QStringLiteral("Give a Name to Generated Dataset"));
    m_generateWizard->addStep(m_parameters, QStringLiteral("Set Parameters"));
    m_generateWizard->addStep(m_defectSize, QStringLiteral("Set Defect Size"));
    m_generateWizard->addStep(m_generateSync, QStringLiteral("Synchronization"));
    // A child of the wizard that belongs to no step and no layout, so nothing sizes it
    // automatically; the lockParentWidget handler does that.
    m_wizardOverlay = new QLabel(QStringLiteral(" "), m_generateWizard);
    m_wizardOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    m_wizardOverlay->hide();

    wireImagesetPage(notices, m_baseImagesetPage, m_generateWizard);
    // Mirrors the defect wizard: whenever the base imageset page reports, the names already taken
    // are read afresh from remoteImagesets and the typed dataset name is cleared.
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
    forwardPageNotifications(notices, m_datasetName);
    connect(m_parameters, &oxel_gui::GenerateWizardParameters::setNextButtonEnabled, m_generateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_parameters, &oxel_gui::GenerateWizardParameters::lockParentWidget, this, [this](bool lock) {
        // Sized on each call because the wizard may have changed size since the last one. Raising
        // it puts it above its sibling widgets, so it covers the page below while the lock lasts.
        m_wizardOverlay->resize(m_generateWizard->size());
        m_wizardOverlay->setVisible(lock);
        if (lock)
            m_wizardOverlay->raise();
        m_wizardOverlay->repaint();
    });
    connect(m_defectSize, &oxel_gui::GenerateWizardDefectSize::setNextButtonEnabled, m_generateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    forwardSyncSignals(notices, m_generateSync, m_generateWizard);
    connect(m_generateWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { emit signalStartGenerateData(); });
}

// Two separate flags block a start: jobInProgress and activeTaskRunning, which GenAIScreen sets
// once the server accepts a task and clears when it ends. The caller must return on false; the
// user has already been told why.
bool GenAIWizards::guardTaskStart()
{
    if (jobInProgress || activeTaskRunning) {
        m_parts.notices->notify(QStringLiteral("You cannot start a GenAI operation during an active task."), false,
                                2000);
        return false;
    }
    return true;
}

// The lock is released straight after run, so this relies on run returning only once the wizard is
// closed.
void GenAIWizards::openDefectWizard()
{
    if (!guardTaskStart())
        return;
    m_parts.notices->lock(true);
    m_parts.modals->run(m_defectWizard);
    m_parts.notices->lock(false);
}

void GenAIWizards::openGenerateWizard(std::string defect_key, std::string defect_name)
{
    m_chosenDefectName = QString::fromStdString(defect_name);
    if (!guardTaskStart())
        return;
    // Gives the size page this defect's own limits, which matters because the page may have
    // narrowed the earlier ones to fit a sample. The default is first judged against the old
    // maximum, then setMaxSize validates the field again. If no defect has the key, the page keeps
    // the limits it had.
    for (const Http::DtoDefectGenAI& defect : m_parts.library->defects()) {
        if (defect.defect_key == defect_key) {
            m_defectSize->setDefaultSize(defect.default_size);
            m_defectSize->setMaxSize(defect.max_size);
            break;
        }
    }
    m_parts.notices->lock(true);
    m_parts.modals->run(m_generateWizard);
    m_parts.notices->lock(false);
}

} // namespace oxel_train_gui
