/*
 * Builds and runs the three wizards of the gallery that exchange data with a server: fetching a
 * remote image set, importing audit images and synchronizing one folder. Each has a build method
 * that must run once before its wizard can be opened; the methods that open one return at once
 * when it is missing. The pages do not know each other, so the connections made here carry the
 * server address and the choices from page to page and tie the progress page to whatever does the
 * work. While a wizard runs the screen is locked, and finishing either of the first two refreshes
 * the folder tiles.
 */
#include "gallery/screen/GalleryServerWizards.h"

#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "session_exchange/AuditImageRetrieval.h"
#include "session_exchange/AuditImagesDownloadProgress.h"
#include "session_exchange/AuditImportPages.h"
#include "session_exchange/RemoteImagesetStep.h"
#include "session_exchange/SynchData.h"
#include "gallery/GalleryState.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImagesetRows.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>

#include <memory>
#include <QStackedWidget>

namespace oxel_train_gui {

using oxel_gui::AuditImageRetrieval;
using oxel_gui::AuditImagesStep;
using oxel_gui::ImportAuditInspPointSelectStep;
using oxel_gui::ImportAuditSelectStep;
using oxel_gui::RemoteSessionImagesetStep;
using oxel_gui::SetupDeployStep;
using oxel_gui::wxVirtualWizard;

GalleryServerWizards::GalleryServerWizards(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Needs the folder page's remote button to exist, as the last connect uses it. The image set page
// also does the downloading; the progress page only starts and stops it and shows how far it is.
void GalleryServerWizards::buildRemoteSessionWizard()
{
    remoteSessionWizard = new wxVirtualWizard(p.host);
    remoteSessionWizard->setFinishButtonText(QStringLiteral("Done"));
    remoteServerStep = new SetupDeployStep(p.host, false, false);
    remoteImagesetStep = new RemoteSessionImagesetStep(p.host);
    remoteProgressStep = new AuditImagesDownloadProgress(p.host, true);
    remoteSessionWizard->addStep(remoteServerStep, QStringLiteral("Set server URL"));
    remoteSessionWizard->addStep(remoteImagesetStep, QStringLiteral("Select Image Set"));
    remoteSessionWizard->addStep(remoteProgressStep, QStringLiteral("Download Images"));

    SetupDeployStep* server = remoteServerStep;
    RemoteSessionImagesetStep* list = remoteImagesetStep;
    AuditImagesDownloadProgress* progress = remoteProgressStep;
    wxVirtualWizard* wizard = remoteSessionWizard;
    // The server page's button signal doubles as its change signal: each time it fires, the
    // current address goes to the image set page and the old filter text is dropped. This happens
    // for a disabled button too, so that page does not keep an outdated address.
    connect(server, &SetupDeployStep::setNextButtonEnabled, wizard, [wizard, server, list](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        list->clearFilterText();
        list->setServerUrl(server->serverUrl());
    });
    connect(list, &RemoteSessionImagesetStep::setNextButtonEnabled, wizard, &wxVirtualWizard::setNextButtonEnabled);
    connect(progress, &AuditImagesDownloadProgress::setCloseButtonDisabled, wizard,
            &wxVirtualWizard::setCloseButtonDisabled);
    connect(progress, &AuditImagesDownloadProgress::setNextButtonEnabled, wizard,
            &wxVirtualWizard::setNextButtonEnabled);
    // Start and stop run from the progress page to the list page; the connections after them run
    // the other way, with the state of the button, both progress bars and failed files.
    connect(progress, &AuditImagesDownloadProgress::startGettingImages, list,
            &RemoteSessionImagesetStep::createImagesetAndFetchData);
    connect(progress, &AuditImagesDownloadProgress::stopImagesetSynch, list,
            &RemoteSessionImagesetStep::stopImagesetSynch);
    connect(list, &RemoteSessionImagesetStep::signalStopImagesetSynch, progress,
            &AuditImagesDownloadProgress::slotBtnStopSynchClicked);
    connect(list, &RemoteSessionImagesetStep::signalSwitchSyncButtonState, progress,
            &AuditImagesDownloadProgress::switchButtonState);
    connect(list, &RemoteSessionImagesetStep::setProgressBarDownload, progress,
            &AuditImagesDownloadProgress::setProgressBarDownload);
    connect(list, &RemoteSessionImagesetStep::setProgressBarImageProcessing, progress,
            &AuditImagesDownloadProgress::setProgressBarImageProcessing);
    connect(list, &RemoteSessionImagesetStep::signalFileDownloadFiled, progress,
            &AuditImagesDownloadProgress::fileDownloadFailed);
    // The page's own close stays usable once the download has ended.
    connect(list, &RemoteSessionImagesetStep::signalSwitchSyncButtonState, wizard, [wizard](bool working) {
        // Works in one direction only: the end of the work frees the close button, while its start
        // changes nothing here. Disabling it is left to the progress page's own signal.
        if (!working)
            wizard->setCloseButtonDisabled(false);
    });
    connect(list, &RemoteSessionImagesetStep::signalDisplayNotificationWithPercentage, p.notices,
            &GalleryNotices::signalDisplayNotificationWithPercentage);
    connect(list, &RemoteSessionImagesetStep::signalDisplayNotification, p.notices,
            &GalleryNotices::signalDisplayNotification);
    connect(list, &RemoteSessionImagesetStep::signalHideNotification, p.notices,
            &GalleryNotices::signalHideNotification);
    // Only finishing refreshes the tiles here; this connection does nothing for a wizard that is
    // closed early.
    connect(wizard, &wxVirtualWizard::finished, this, [this] { emit p.folders->syncImagesets(); });
    connect(p.folders->remoteButton(), &QAbstractButton::clicked, this, &GalleryServerWizards::showRemoteSessionWizard);
}

void GalleryServerWizards::showRemoteSessionWizard()
{
    if (!remoteSessionWizard)
        return;
    emit p.notices->signalRequestLockScreen(true);
    // Handles pending events, so the lock can show before the modal wizard takes over.
    QCoreApplication::processEvents();
    // The wizard is reused between runs, and the progress page may have left the close button
    // disabled in the last one.
    remoteSessionWizard->setCloseButtonDisabled(false);
    p.runners->wizard(remoteSessionWizard);
    emit p.notices->signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

// Unlike in the remote session wizard, the work is done by a separate retrieval job. The pages
// only collect choices, which are read together when the download starts.
void GalleryServerWizards::buildAuditImportWizard()
{
    auditImportWizard = new wxVirtualWizard(p.host);
    auditImportWizard->setFinishButtonText(QStringLiteral("Done"));
    auditServerStep = new SetupDeployStep(p.host, false, true);
    auditSelectStep = new ImportAuditSelectStep(p.host);
    auditPointsStep = new ImportAuditInspPointSelectStep(p.host);
    auditImagesStep = new AuditImagesStep(p.host, 1);
    auditDownloadStep = new AuditImagesDownloadProgress(p.host, false);
    auditImportWizard->addStep(auditServerStep, QStringLiteral("Set Server URL"));
    auditImportWizard->addStep(auditSelectStep, QStringLiteral("Select Audit"));
    auditImportWizard->addStep(auditPointsStep, QStringLiteral("Select Data Sources"));
    auditImportWizard->addStep(auditImagesStep, QStringLiteral("Retrieve Audit Images"));
    auditImportWizard->addStep(auditDownloadStep, QStringLiteral("Synchronization"));
    auditRetrievalJob = new AuditImageRetrieval(p.host);

    wxVirtualWizard* wizard = auditImportWizard;
    SetupDeployStep* server = auditServerStep;
    ImportAuditSelectStep* audits = auditSelectStep;
    ImportAuditInspPointSelectStep* points = auditPointsStep;
    AuditImagesStep* dates = auditImagesStep;
    AuditImagesDownloadProgress* progress = auditDownloadStep;
    // Both the audit page and the data source page talk to the chosen server, so each gets the
    // address whenever the server page reports its button state.
    connect(server, &SetupDeployStep::setNextButtonEnabled, wizard, [wizard, server, audits, points](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        audits->setServerUrl(server->serverUrl());
        points->setServerUrl(server->serverUrl());
    });
    // The data source page depends on the audit, so it gets the selected name each time the
    // selection page reports, before the user can move on to it.
    connect(audits, &ImportAuditSelectStep::setNextButtonEnabled, wizard, [wizard, audits, points](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        points->setAuditName(audits->selectedAuditName());
    });
    connect(points, &ImportAuditInspPointSelectStep::setNextButtonEnabled, wizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(dates, &AuditImagesStep::setNextButtonEnabled, wizard, &wxVirtualWizard::setNextButtonEnabled);
    connect(progress, &AuditImagesDownloadProgress::setNextButtonEnabled, wizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(progress, &AuditImagesDownloadProgress::setCloseButtonDisabled, wizard,
            &wxVirtualWizard::setCloseButtonDisabled);
    // The choice is kept in a member because the request is put together later, when the download
    // starts.
    connect(dates, &AuditImagesStep::signalDisputedImagesToggled, this,
            [this](bool checked) { auditDisputedOnly = checked; });
    connect(progress, &AuditImagesDownloadProgress::startGettingImages, this,
            &GalleryServerWizards::startAuditImageRetrieval);
    // A stop ends the retrieval and removes what it made so far.
    connect(progress, &AuditImagesDownloadProgress::stopImagesetSynch, auditRetrievalJob,
            [this](bool stop) {
                // A false argument is ignored; only a real stop reaches the job.
                if (stop)
                    auditRetrievalJob->stop();
            });
    connect(auditRetrievalJob, &AuditImageRetrieval::setProgressBarDownload, progress,
            &AuditImagesDownloadProgress::setProgressBarDownload);
    connect(auditRetrievalJob, &AuditImageRetrieval::setProgressBarImageProcessing, progress,
            &AuditImagesDownloadProgress::setProgressBarImageProcessing);
    connect(auditRetrievalJob, &AuditImageRetrieval::fileDownloadFailed, progress,
            &AuditImagesDownloadProgress::fileDownloadFailed);
    connect(auditRetrievalJob, &AuditImageRetrieval::signalDisplayNotification, p.notices,
            &GalleryNotices::signalDisplayNotification);
    // The wizard object is reused, so the date labels are reset for the next run. The folder tiles
    // are then synchronized to show newly imported imagesets.
    connect(wizard, &wxVirtualWizard::finished, this, [this, dates] {
        dates->resetDateLabels();
        p.folders->slotSyncImagesets();
    });
    // Cancelling resets the labels as well, but does not ask for a folder sync.
    connect(wizard, &QDialog::rejected, dates, &AuditImagesStep::resetDateLabels);
}

void GalleryServerWizards::slotImportOxelAudit()
{
    if (!auditImportWizard)
        return;
    emit p.notices->signalRequestLockScreen(true);
    p.runners->wizard(auditImportWizard);
    emit p.notices->signalRequestLockScreen(false);
}

// Runs when the progress page asks for images and reads the earlier pages at that moment, so going
// back and changing a choice before the start still counts. Nothing is checked here; the pages
// guard their choices through the Next button.
void GalleryServerWizards::startAuditImageRetrieval()
{
    AuditImagesRequest request;
    request.audit_name = auditSelectStep->selectedAuditName();
    // The dates are widened to whole days: the same day as start and end gives 00:00:00 to
    // 23:59:59 of that day, not an empty range.
    request.after_date = auditImagesStep->startDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                         " 00:00:00";
    request.before_date = auditImagesStep->endDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                          " 23:59:59";
    request.inspection_points = auditPointsStep->selectedInspectionPoints();
    request.disputed_only = auditDisputedOnly;
    // The selected points are passed in two forms: inside the request, and as a separate list of
    // names.
    auditRetrievalJob->start(auditServerStep->serverUrl(), request, auditPointsStep->selectedInspectionPointNames());
}

// This wizard has a single page and no button of its own here; slotSynchronizeFolder opens it for
// one folder.
void GalleryServerWizards::buildSyncWizard()
{
    syncWizard = new wxVirtualWizard(p.host);
    syncWizard->setFinishButtonText(QStringLiteral("Done"));
    syncPage = new SynchData(p.host, false, true);
    syncWizard->addStep(syncPage, QStringLiteral("Synchronization"));
    // The page connects as soon as it is made: its errors count only while it is open.
    connect(
        syncPage, &SynchData::signalSSHErrorOccured, this,
        [this](QString error) {
            // Tested at the moment of the error, since the connection is direct. An error that
            // comes while the page is hidden is dropped, not shown later.
            if (syncPage->isVisible())
                emit p.notices->signalDisplayNotification(error, false, 2000, QString());
        },
        Qt::DirectConnection);
    connect(syncPage, &SynchData::setNextButtonEnabled, syncWizard, &wxVirtualWizard::setNextButtonEnabled);
    connect(syncPage, &SynchData::setCloseButtonDisabled, syncWizard, &wxVirtualWizard::setCloseButtonDisabled);
    connect(syncPage, &SynchData::signalDisplayNotification, p.notices, &GalleryNotices::signalDisplayNotification);
    connect(syncPage, &SynchData::signalHideNotification, p.notices, &GalleryNotices::signalHideNotification);
}

// Reads the imageset's row anew by the tile's id, as the tile may outlive it. Both early returns
// come before the screen is locked, so a lock is never left behind by them.
void GalleryServerWizards::slotSynchronizeFolder(oxel_gui::wxGalleryFolder* folder)
{
    if (!folder || !syncWizard)
        return;
    // Owns the record that selectImagesetById returns and frees it on every way out of the method.
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(folder->imagesetId));
    } catch (const std::exception& e) {
        // A failed read is only logged here. The pointer stays null, so the check below ends the
        // method just as for a missing row.
        qDebug() << "Synchronize:" << e.what();
    }
    if (!imageset) {
        qDebug() << "Synchronize: the imageset" << folder->imagesetId << "is gone";
        return;
    }
    // Set before the wizard runs, because the wizard itself is given no imageset. It gets a copy,
    // since the record read above is freed on return, and it stays set after the wizard closes.
    activeImageset = copyImagesetRecord(*imageset);
    emit p.notices->signalRequestLockScreen(true);
    p.runners->wizard(syncWizard);
    emit p.notices->signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
