#include "gallery/screen/GalleryScreen.h"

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

namespace {

auto notify4()
{
    return qOverload<QString, bool, int, QString>(&GalleryScreen::signalDisplayNotification);
}

} // namespace

void GalleryScreen::buildRemoteSessionWizard()
{
    remoteSessionWizard = new wxVirtualWizard(this);
    remoteSessionWizard->setFinishButtonText(QStringLiteral("Done"));
    remoteServerStep = new SetupDeployStep(this, false, false);
    remoteImagesetStep = new RemoteSessionImagesetStep(this);
    remoteProgressStep = new AuditImagesDownloadProgress(this, true);
    remoteSessionWizard->addStep(remoteServerStep, QStringLiteral("Set server URL"));
    remoteSessionWizard->addStep(remoteImagesetStep, QStringLiteral("Select Image Set"));
    remoteSessionWizard->addStep(remoteProgressStep, QStringLiteral("Download Images"));

    SetupDeployStep* server = remoteServerStep;
    RemoteSessionImagesetStep* list = remoteImagesetStep;
    AuditImagesDownloadProgress* progress = remoteProgressStep;
    wxVirtualWizard* wizard = remoteSessionWizard;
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
        if (!working)
            wizard->setCloseButtonDisabled(false);
    });
    connect(list, &RemoteSessionImagesetStep::signalDisplayNotificationWithPercentage, this,
            &GalleryScreen::signalDisplayNotificationWithPercentage);
    connect(list, &RemoteSessionImagesetStep::signalDisplayNotification, this, notify4());
    connect(list, &RemoteSessionImagesetStep::signalHideNotification, this, &GalleryScreen::signalHideNotification);
    connect(wizard, &wxVirtualWizard::finished, this, [this] { emit syncImagesets(); });
    connect(remoteSessionButton, &QAbstractButton::clicked, this, &GalleryScreen::showRemoteSessionWizard);
}

void GalleryScreen::showRemoteSessionWizard()
{
    if (!remoteSessionWizard)
        return;
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    remoteSessionWizard->setCloseButtonDisabled(false);
    m_runners.wizard(remoteSessionWizard);
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void GalleryScreen::buildAuditImportWizard()
{
    auditImportWizard = new wxVirtualWizard(this);
    auditImportWizard->setFinishButtonText(QStringLiteral("Done"));
    auditServerStep = new SetupDeployStep(this, false, true);
    auditSelectStep = new ImportAuditSelectStep(this);
    auditPointsStep = new ImportAuditInspPointSelectStep(this);
    auditImagesStep = new AuditImagesStep(this, 1);
    auditDownloadStep = new AuditImagesDownloadProgress(this, false);
    auditImportWizard->addStep(auditServerStep, QStringLiteral("Set Server URL"));
    auditImportWizard->addStep(auditSelectStep, QStringLiteral("Select Audit"));
    auditImportWizard->addStep(auditPointsStep, QStringLiteral("Select Data Sources"));
    auditImportWizard->addStep(auditImagesStep, QStringLiteral("Retrieve Audit Images"));
    auditImportWizard->addStep(auditDownloadStep, QStringLiteral("Synchronization"));
    auditRetrievalJob = new AuditImageRetrieval(this);

    wxVirtualWizard* wizard = auditImportWizard;
    SetupDeployStep* server = auditServerStep;
    ImportAuditSelectStep* audits = auditSelectStep;
    ImportAuditInspPointSelectStep* points = auditPointsStep;
    AuditImagesStep* dates = auditImagesStep;
    AuditImagesDownloadProgress* progress = auditDownloadStep;
    connect(server, &SetupDeployStep::setNextButtonEnabled, wizard, [wizard, server, audits, points](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        audits->setServerUrl(server->serverUrl());
        points->setServerUrl(server->serverUrl());
    });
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
    connect(dates, &AuditImagesStep::signalDisputedImagesToggled, this,
            [this](bool checked) { auditDisputedOnly = checked; });
    connect(progress, &AuditImagesDownloadProgress::startGettingImages, this,
            &GalleryScreen::startAuditImageRetrieval);
    // A stop ends the retrieval and removes what it made so far.
    connect(progress, &AuditImagesDownloadProgress::stopImagesetSynch, auditRetrievalJob,
            [this](bool stop) {
                if (stop)
                    auditRetrievalJob->stop();
            });
    connect(this, &GalleryScreen::setProgressBarDownload, progress, &AuditImagesDownloadProgress::setProgressBarDownload);
    connect(this, &GalleryScreen::setProgressBarImageProcessing, progress,
            &AuditImagesDownloadProgress::setProgressBarImageProcessing);
    connect(auditRetrievalJob, &AuditImageRetrieval::setProgressBarDownload, this,
            &GalleryScreen::setProgressBarDownload);
    connect(auditRetrievalJob, &AuditImageRetrieval::setProgressBarImageProcessing, this,
            &GalleryScreen::setProgressBarImageProcessing);
    connect(auditRetrievalJob, &AuditImageRetrieval::fileDownloadFailed, progress,
            &AuditImagesDownloadProgress::fileDownloadFailed);
    connect(auditRetrievalJob, &AuditImageRetrieval::signalDisplayNotification, this, notify4());
    connect(wizard, &wxVirtualWizard::finished, this, [this, dates] {
        dates->resetDateLabels();
        slotSyncImagesets();
    });
    connect(wizard, &QDialog::rejected, dates, &AuditImagesStep::resetDateLabels);
}

void GalleryScreen::slotImportOxelAudit()
{
    if (!auditImportWizard)
        return;
    emit signalRequestLockScreen(true);
    m_runners.wizard(auditImportWizard);
    emit signalRequestLockScreen(false);
}

void GalleryScreen::startAuditImageRetrieval()
{
    AuditImagesRequest request;
    request.audit_name = auditSelectStep->selectedAuditName();
    request.after_date = auditImagesStep->startDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                         " 00:00:00";
    request.before_date = auditImagesStep->endDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                          " 23:59:59";
    request.inspection_points = auditPointsStep->selectedInspectionPoints();
    request.disputed_only = auditDisputedOnly;
    auditRetrievalJob->start(auditServerStep->serverUrl(), request, auditPointsStep->selectedInspectionPointNames());
}

void GalleryScreen::buildSyncWizard()
{
    syncWizard = new wxVirtualWizard(this);
    syncWizard->setFinishButtonText(QStringLiteral("Done"));
    syncPage = new SynchData(this, false, true);
    syncWizard->addStep(syncPage, QStringLiteral("Synchronization"));
    // The page connects as soon as it is made: its errors count only while it is open.
    connect(
        syncPage, &SynchData::signalSSHErrorOccured, this,
        [this](QString error) {
            if (syncPage->isVisible())
                emit signalDisplayNotification(error, false, 2000, QString());
        },
        Qt::DirectConnection);
    connect(syncPage, &SynchData::setNextButtonEnabled, syncWizard, &wxVirtualWizard::setNextButtonEnabled);
    connect(syncPage, &SynchData::setCloseButtonDisabled, syncWizard, &wxVirtualWizard::setCloseButtonDisabled);
    connect(syncPage, &SynchData::signalDisplayNotification, this, notify4());
    connect(syncPage, &SynchData::signalHideNotification, this, &GalleryScreen::signalHideNotification);
}

void GalleryScreen::slotSynchronizeFolder(oxel_gui::wxGalleryFolder* folder)
{
    if (!folder || !syncWizard)
        return;
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(folder->imagesetId));
    } catch (const std::exception& e) {
        qDebug() << "Synchronize:" << e.what();
    }
    if (!imageset) {
        qDebug() << "Synchronize: the imageset" << folder->imagesetId << "is gone";
        return;
    }
    activeImageset = copyImagesetRecord(*imageset);
    emit signalRequestLockScreen(true);
    m_runners.wizard(syncWizard);
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
