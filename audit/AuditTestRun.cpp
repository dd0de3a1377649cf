// The test audit: one image per data source uploaded to the file store and
// added to a run of the audit on the runtime; the run's end comes on the
// runtime's results queue, then its result is fetched and shown.
#include "audit/AuditConfigurationScreen.h"

#include "audit/AuditModals.h"
#include "audit/AuditServer.h"
#include "audit/AuditTestPages.h"
#include "core/Keys.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "storage/ImageRows.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>

namespace oxel_train_gui {

namespace {

const char* kRemoteInput = "/app/input_data/";

QString sessionImagePath(int imageId)
{
    if (imageId < 0)
        return QString();
    try {
        std::unique_ptr<ImageRecord> image(selectImageById(imageId));
        return image ? QString::fromStdString(image->path) : QString();
    } catch (const std::exception& e) {
        qDebug() << "image" << imageId << "cannot be read:" << e.what();
        return QString();
    }
}

// The audit id of a runtime message or result; -1 when it names none.
int auditIdOf(const std::string& message)
{
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(message)).object();
    const QJsonValue id = o.value(QStringLiteral("audit_id"));
    if (id.isDouble())
        return id.toInt();
    if (id.isString()) {
        bool ok = false;
        const int n = id.toString().toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

} // namespace

void AuditConfigurationScreen::buildTestAuditWizard()
{
    m_testWizard = new oxel_gui::wxVirtualWizard(this);
    m_testWizard->setFinishButtonText(QStringLiteral("Start Audit"));
    m_testImagePage = new oxel_gui::AuditTestImageSelectionStep(m_testWizard);
    m_testWizard->addStep(m_testImagePage, QStringLiteral("Select Images"));
    using P = oxel_gui::AuditTestImageSelectionStep;
    connect(m_testImagePage, &P::setNextButtonEnabled, m_testWizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_testImagePage, &P::signalDisplayNotification, this,
            qOverload<QString, bool, int, QString>(&ShellScreen::signalDisplayNotification));
    connect(m_testImagePage, &P::signalHideNotification, this, &ShellScreen::signalHideNotification);
    connect(m_testImagePage, &P::signalRequestLockScreen, this, &ShellScreen::signalRequestLockScreen);
    using M = Http::HttpConnectionManager;
    connect(m_auditHttp.get(), &M::SignalInitAuditCompleted, this, &AuditConfigurationScreen::onInitAuditCompleted);
    connect(m_auditHttp.get(), &M::SignalStartAuditCompleted, this, &AuditConfigurationScreen::onStartAuditCompleted);
    connect(m_auditHttp.get(), &M::SignalAuditAddImageCompleted, this,
            &AuditConfigurationScreen::onAddImageCompleted);
    connect(m_auditHttp.get(), &M::SignalAuditLastResultCompleted, this, &AuditConfigurationScreen::onAuditLastResult);
    connect(m_testWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this] { QTimer::singleShot(100, this, &AuditConfigurationScreen::initTestAudit); });
}

void AuditConfigurationScreen::buildResultWizard()
{
    m_resultWizard = new oxel_gui::wxVirtualWizard(this);
    m_resultWizard->setFinishButtonText(QStringLiteral("Close"));
    m_resultPage = new oxel_gui::AuditResultDialog(m_resultWizard);
    m_resultWizard->addStep(m_resultPage, QStringLiteral("Audit Result"));
    connect(m_resultPage, &oxel_gui::AuditResultDialog::setNextButtonEnabled, m_resultWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    m_resultWizard->setNextButtonEnabled(true);
}

void AuditConfigurationScreen::startResultsConsumer()
{
    // The runtime declares its queue; this consumer neither declares nor
    // deletes it. The broker login comes from the environment's settings.
    m_resultsBroker = std::make_shared<Mbroker>(g_settings.audit_url, g_settings.mbroker_port, false, m_resultsQueue,
                                                false);
    connect(m_resultsBroker.get(), &Mbroker::SignalTaskFinishedMessage, this,
            &AuditConfigurationScreen::slotAuditTaskFinishedMessage);
    // Connecting runs on the broker's own thread: an unreachable broker
    // never holds up the screen.
    m_resultsBroker->Connect();
}

void AuditConfigurationScreen::setResultsQueue(const std::string& name)
{
    m_resultsQueue = name;
    startResultsConsumer();
}

void AuditConfigurationScreen::stopResultsConsumer()
{
    m_awaitingResult = false;
    if (!m_resultsBroker)
        return;
    m_resultsBroker->StopConsuming();
    m_resultsBroker->RemoveQueues();
}

void AuditConfigurationScreen::slotTestAudit()
{
    const Http::DtoAuditConfigs* audit = nullptr;
    for (const Http::DtoAuditConfigs& a : m_audits)
        if (QString::fromStdString(a.name) == m_currentAuditName)
            audit = &a;
    if (!audit)
        return;
    emit signalRequestLockScreen(true);
    m_testImagePage->setInspectionPoints(audit->inspection_points);
    audit::runWizard(m_testWizard);
    emit signalRequestLockScreen(false);
}

void AuditConfigurationScreen::initTestAudit()
{
    resetTestRun();
    busy(QStringLiteral("Setting up the audit"));
    audit::pointAtAuditServer(*m_auditHttp);
    m_auditHttp->SendRequest(Http::RequestType::InitAudit,
                             QJsonDocument(QJsonObject{{"audit_name", m_currentAuditName}}).toJson());
}

void AuditConfigurationScreen::onInitAuditCompleted()
{
    qDebug() << "SignalInitAuditCompleted";
    emit signalRequestLockScreen(true);
    m_auditHttp->SendRequest(Http::RequestType::StartAudit,
                             QJsonDocument(QJsonObject{{"audit_name", m_currentAuditName},
                                                       {"product_id", "OxelUI_Generated"}})
                                 .toJson());
}

void AuditConfigurationScreen::onStartAuditCompleted(int id)
{
    qDebug() << "SignalStartAuditCompleted";
    emit signalRequestLockScreen(true);
    m_auditId = id;
    if (id <= 0) {
        // Images added to run -1 would be added to no run.
        endTestRun(QStringLiteral("The runtime did not start the audit."));
        return;
    }
    if (!m_testImagePage)
        return;
    recreateSftpClient(true);
    m_testImages.clear();
    m_uploadedTestImages.clear();
    for (const oxel_gui::TestImageSelection& s : m_testImagePage->selections()) {
        const QString path = !s.local_path.empty() ? QString::fromStdString(s.local_path)
                                                   : sessionImagePath(s.image_id);
        if (!path.isEmpty())
            m_testImages.append(qMakePair(s.data_source, path));
    }
    m_testImagesTotal = m_testImages.size();
    m_testImagesUploaded = 0;
    busy(m_testImagesTotal > 1 ? QStringLiteral("Uploading Images...") : QStringLiteral("Uploading Image..."));
    QTimer::singleShot(m_channelRetryMs, this, [this, run = m_runGeneration] {
        if (run == m_runGeneration && m_auditId > 0)
            uploadNextTestImage();
    });
}

void AuditConfigurationScreen::uploadNextTestImage()
{
    if (m_uploadedTestImages.size() >= m_testImages.size()) {
        QTimer::singleShot(1000, this, [this, run = m_runGeneration] {
            if (run != m_runGeneration || m_auditId <= 0)
                return;
            m_testImagesTotal = 0;
            m_testImagesUploaded = 0;
            addTestImagesToAudit();
        });
        return;
    }
    uploadTestImage(m_testImages.at(m_uploadedTestImages.size()).second);
}

void AuditConfigurationScreen::uploadTestImage(const QString& path)
{
    m_uploadingAuditZip = false;
    m_uploadingTestImages = true;
    m_transferActive = true;
    m_transferSeen = false;
    ++m_transferGeneration;
    // A name of its own in the shared folder: two files a.1.png and a.2.png
    // stay two images, and nobody else's upload is replaced.
    const QString key = QString::fromStdString(newKey());
    const QString suffix = QFileInfo(path).suffix();
    m_uploadingName = suffix.isEmpty() ? key : key + QLatin1Char('.') + suffix;
    auto start = [this, path, key](bool first) {
        if (!m_sftpClient->hasChannel()) {
            if (first)
                return false;
            m_transferActive = false;
            m_uploadingTestImages = false;
            reportNoSftpConnection();
            resetTestRun();
            return true;
        }
        armUploadWatchdog(first);
        m_sftpClient->uploadFileByKey(testImageFolder(), path, QFileInfo(path).fileName(), key);
        return true;
    };
    if (start(true))
        return;
    const quint64 generation = m_transferGeneration;
    QTimer::singleShot(m_channelRetryMs, this, [this, start, generation] {
        if (generation == m_transferGeneration && m_uploadingTestImages)
            start(false);
    });
}

void AuditConfigurationScreen::onTestImageUploaded()
{
    if (!m_uploadingTestImages)
        return;
    m_uploadingTestImages = false;
    m_transferActive = false;
    m_uploadedTestImages.append(qMakePair(m_testImages.at(m_uploadedTestImages.size()).first, m_uploadingName));
    ++m_testImagesUploaded;
    if (m_testImagesTotal > 1)
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Images"), QString(),
                                                     float(m_testImagesUploaded) / float(m_testImagesTotal), 2);
    uploadNextTestImage();
}

void AuditConfigurationScreen::addTestImagesToAudit()
{
    busy(QStringLiteral("Adding images to audit..."));
    Http::forceReplySuccess = true;
    m_addImageBodies.clear();
    for (const auto& uploaded : m_uploadedTestImages) {
        const QJsonObject body{{"audit_id", m_auditId},
                               {"image_path", QLatin1String(kRemoteInput) + uploaded.second},
                               {"inspection_point", QString::fromStdString(uploaded.first)}};
        m_addImageBodies.append(QJsonDocument(body).toJson(QJsonDocument::Indented));
    }
    m_addImagesTotal = m_addImageBodies.size();
    m_addImagesDone = 0;
    sendNextAddImage();
}

void AuditConfigurationScreen::sendNextAddImage()
{
    if (!m_addImageBodies.isEmpty()) {
        m_auditHttp->SendRequest(Http::RequestType::AuditAddImage, m_addImageBodies.takeFirst());
        return;
    }
    busy(QStringLiteral("Audit started..."));
    m_addImagesTotal = 0;
    m_addImagesDone = 0;
    // Only now: a message on the queue before the images were added is not
    // this run's end.
    m_awaitingResult = true;
    m_resultsBroker->StartConsuming();
    QTimer::singleShot(m_resultWaitMs, this, [this, run = m_runGeneration] {
        if (run != m_runGeneration || !m_awaitingResult)
            return;
        stopResultsConsumer();
        endTestRun(QStringLiteral("No result of audit %1 arrived from OxelAudit in time.").arg(m_auditId));
    });
}

void AuditConfigurationScreen::onAddImageCompleted()
{
    qDebug() << "SignalAuditAddImageCompleted";
    if (m_auditId <= 0)
        return;
    ++m_addImagesDone;
    if (m_addImagesTotal > 1)
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Adding Images..."), QString(),
                                                     float(m_addImagesDone) / float(m_addImagesTotal), 2);
    sendNextAddImage();
}

void AuditConfigurationScreen::slotAuditTaskFinishedMessage(const std::string& message)
{
    qDebug() << "slotAuditTaskFinishedMessage - Audit Finished." << QString::fromStdString(message);
    // Another run's end, or a message while none is awaited, is left alone.
    if (!m_awaitingResult || auditIdOf(message) != m_auditId)
        return;
    m_resultMessage = QString::fromStdString(message);
    busy(QStringLiteral("Audit is done. Getting results"));
    stopResultsConsumer();
    m_fetchingResult = true;
    m_resultFetches = 1;
    m_auditHttp->SendRequest(Http::RequestType::GetLastAuditResult);
}

void AuditConfigurationScreen::onAuditLastResult(const Http::DtoAuditResult& result)
{
    qDebug() << "SignalAuditLastResultCompleted" << m_resultMessage;
    qDebug() << "Audit ID:" << result.audit_id << "Result:" << result.audit_result;
    for (int i = 0; i < result.defects.size(); ++i)
        qDebug() << "Defect [" << i << "]: " << result.defects[i].name << result.defects[i].predicted_status
                 << result.defects[i].confidence;
    if (!m_fetchingResult)
        return;
    if (result.audit_id != m_auditId) {
        // The latest result is another run's: this one's comes shortly.
        if (m_resultFetches < 3) {
            ++m_resultFetches;
            QTimer::singleShot(1000, this, [this, run = m_runGeneration] {
                if (run == m_runGeneration && m_fetchingResult)
                    m_auditHttp->SendRequest(Http::RequestType::GetLastAuditResult);
            });
            return;
        }
        endTestRun(QStringLiteral("The result of audit %1 was not found on OxelAudit.").arg(m_auditId));
        return;
    }
    m_fetchingResult = false;
    Http::forceReplySuccess = false;
    emit signalHideNotification();
    emit signalRequestLockScreen(true);
    m_resultPage->setResults(result);
    m_resultWizard->setNextButtonEnabled(true);
    audit::runWizard(m_resultWizard);
    emit signalRequestLockScreen(false);
}

void AuditConfigurationScreen::endTestRun(const QString& text)
{
    resetTestRun();
    message(text, 3000);
    emit signalRequestLockScreen(false);
}

void AuditConfigurationScreen::resetTestRun()
{
    Http::forceReplySuccess = false;
    if (m_awaitingResult)
        stopResultsConsumer();
    m_fetchingResult = false;
    if (m_uploadingTestImages) {
        m_uploadingTestImages = false;
        m_transferActive = false;
    }
    m_testImages.clear();
    m_uploadedTestImages.clear();
    m_testImagesTotal = 0;
    m_testImagesUploaded = 0;
    m_addImageBodies.clear();
    m_addImagesTotal = 0;
    m_addImagesDone = 0;
    ++m_runGeneration;
}

} // namespace oxel_train_gui
