// The run's end comes on the runtime's results queue; only this run's end
// message and result are taken.
#include "audit/AuditTestRun.h"

#include "audit/AuditDetailPage.h"
#include "audit/AuditListPage.h"
#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditServer.h"
#include "audit/AuditTestPages.h"
#include "audit/AuditTransfers.h"
#include "core/Keys.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "storage/ImageRows.h"
#include "widgets/wxVirtualWizard.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>

namespace oxel_train_gui {


namespace {

// The input folder as it is named to the runtime in image_path. The upload itself goes to
// testImageFolder(), so the file name is what links the two.
const char* kRemoteInput = "/app/input_data/";

// Looks the file up in storage at the moment of use. A negative id, a missing row and a failed
// read all give an empty string, and onStartAuditCompleted leaves such an image out.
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
    // Text that is not a JSON object yields an empty object and so ends at -1, like a missing id.
    // A run that awaits its result has an id above 0, so -1 never matches it.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(message)).object();
    const QJsonValue id = o.value(QStringLiteral("audit_id"));
    if (id.isDouble())
        return id.toInt();
    if (id.isString()) {
        bool ok = false;
        // The id may come as a number or as text: 42 and "42" both give 42, while "42a" gives -1.
        const int n = id.toString().toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

} // namespace

// Both wizards are built once and serve all runs. The signals of the client and the transfers are
// not connected here but in connectParts, which has to be called before a run can get past its
// first request.
AuditTestRun::AuditTestRun(const AuditParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    m_testWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_testWizard->setFinishButtonText(QStringLiteral("Start Audit"));
    m_testImagePage = new oxel_gui::AuditTestImageSelectionStep(m_testWizard);
    m_testWizard->addStep(m_testImagePage, QStringLiteral("Select Images"));
    using P = oxel_gui::AuditTestImageSelectionStep;
    connect(m_testImagePage, &P::setNextButtonEnabled, m_testWizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    m_parts.notices->forwardNotices(m_testImagePage);
    m_parts.notices->forwardLock(m_testImagePage);
    // The event loop starts the run 100 ms later, so it does not begin inside the wizard's own
    // finished signal.
    connect(m_testWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this] { QTimer::singleShot(100, this, &AuditTestRun::initTestAudit); });

    m_resultWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_resultWizard->setFinishButtonText(QStringLiteral("Close"));
    m_resultPage = new oxel_gui::AuditResultDialog(m_resultWizard);
    m_resultWizard->addStep(m_resultPage, QStringLiteral("Audit Result"));
    connect(m_resultPage, &oxel_gui::AuditResultDialog::setNextButtonEnabled, m_resultWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    m_resultWizard->setNextButtonEnabled(true);
    startResultsConsumer();
}

AuditTestRun::~AuditTestRun() = default;

// These signals chain the steps of a run: InitAudit, StartAudit, the uploads one by one, the
// AuditAddImage requests one by one, then the last result. signalTestImageUploadEnded drops the
// run instead. Call this once: a second call would connect everything again, and each reply would
// be handled twice.
void AuditTestRun::connectParts()
{
    using M = Http::HttpConnectionManager;
    M* client = m_parts.client;
    connect(client, &M::SignalInitAuditCompleted, this, &AuditTestRun::onInitAuditCompleted);
    connect(client, &M::SignalStartAuditCompleted, this, &AuditTestRun::onStartAuditCompleted);
    connect(client, &M::SignalAuditAddImageCompleted, this, &AuditTestRun::onAddImageCompleted);
    connect(client, &M::SignalAuditLastResultCompleted, this, &AuditTestRun::onAuditLastResult);
    connect(m_parts.transfers, &AuditTransfers::signalTestImageUploaded, this, &AuditTestRun::onTestImageUploaded);
    connect(m_parts.transfers, &AuditTransfers::signalTestImageUploadEnded, this, &AuditTestRun::resetTestRun);
}

QString AuditTestRun::testImageFolder()
{
    return audit::dataFolder() + QStringLiteral("audit_input/");
}

void AuditTestRun::startResultsConsumer()
{
    // The runtime declares its queue; this consumer neither declares nor
    // deletes it. The broker login comes from the environment's settings.
    m_resultsBroker = std::make_shared<Mbroker>(g_settings.audit_url, g_settings.mbroker_port, false, m_resultsQueue,
                                                false);
    // Connected before Connect() is called, so that no message can arrive without a receiver.
    connect(m_resultsBroker.get(), &Mbroker::SignalTaskFinishedMessage, this,
            &AuditTestRun::slotAuditTaskFinishedMessage);
    // Connecting runs on the broker's own thread: an unreachable broker
    // never holds up the screen.
    m_resultsBroker->Connect();
}

// The name has to be set first, because startResultsConsumer reads it when it builds the new
// broker.
void AuditTestRun::setResultsQueue(const std::string& name)
{
    m_resultsQueue = name;
    startResultsConsumer();
}

void AuditTestRun::stopResultsConsumer()
{
    // Cleared even when there is no broker: this flag is what makes late messages and the time-out
    // timer do nothing.
    m_awaitingResult = false;
    if (!m_resultsBroker)
        return;
    m_resultsBroker->StopConsuming();
    m_resultsBroker->RemoveQueues();
}

// Opens the image wizard for the audit shown on the detail page, found in the list by its name. Of
// several equal names the last one is used; without a match nothing happens. The pointer leads
// into the list's own vector, so it is not used after the wizard has started; the page keeps its
// own copy of the points.
void AuditTestRun::slotTestAudit()
{
    const Http::DtoAuditConfigs* audit = nullptr;
    const QString current = m_parts.detail->currentAuditName();
    for (const Http::DtoAuditConfigs& a : m_parts.list->audits())
        if (QString::fromStdString(a.name) == current)
            audit = &a;
    if (!audit)
        return;
    m_parts.notices->lock(true);
    m_testImagePage->setInspectionPoints(audit->inspection_points);
    audit::runWizard(m_testWizard);
    m_parts.notices->lock(false);
}

// The reset comes first and gives the run a new number, so timers left from an earlier run no
// longer act. The run goes on in onInitAuditCompleted.
void AuditTestRun::initTestAudit()
{
    resetTestRun();
    m_parts.notices->busy(QStringLiteral("Setting up the audit"));
    audit::pointAtAuditServer(*m_parts.client);
    m_parts.client->SendRequest(Http::RequestType::InitAudit,
                             QJsonDocument(QJsonObject{{"audit_name", m_parts.detail->currentAuditName()}}).toJson());
}

void AuditTestRun::onInitAuditCompleted()
{
    qDebug() << "SignalInitAuditCompleted";
    m_parts.notices->lock(true);
    // The audit's name is read from the detail page again and not kept from initTestAudit, so the
    // page has to stay on the same audit between the two requests.
    m_parts.client->SendRequest(Http::RequestType::StartAudit,
                             QJsonDocument(QJsonObject{{"audit_name", m_parts.detail->currentAuditName()},
                                                       {"product_id", "OxelUI_Generated"}})
                                 .toJson());
}

// The id received here marks the run from now on: images are added under it, and the end message
// and the result are matched against it.
void AuditTestRun::onStartAuditCompleted(int id)
{
    qDebug() << "SignalStartAuditCompleted";
    m_parts.notices->lock(true);
    m_auditId = id;
    if (id <= 0) {
        // Images added to run -1 would be added to no run.
        endTestRun(QStringLiteral("The runtime did not start the audit."));
        return;
    }
    if (!m_testImagePage)
        return;
    m_parts.transfers->recreateSftpClient(true);
    m_testImages.clear();
    m_uploadedTestImages.clear();
    // The local file goes before the session image, as on the page. Each path is stored with its
    // data source, so leaving one out does not shift the others.
    for (const oxel_gui::TestImageSelection& s : m_testImagePage->selections()) {
        const QString path = !s.local_path.empty() ? QString::fromStdString(s.local_path)
                                                   : sessionImagePath(s.image_id);
        if (!path.isEmpty())
            m_testImages.append(qMakePair(s.data_source, path));
    }
    m_testImagesTotal = m_testImages.size();
    m_testImagesUploaded = 0;
    m_parts.notices->busy(m_testImagesTotal > 1 ? QStringLiteral("Uploading Images...") : QStringLiteral("Uploading Image..."));
    // The first upload waits until the new channel has had some time. The lambda holds a copy of
    // the run number: if it was 5 and a reset has made it 6 meanwhile, nothing is uploaded.
    QTimer::singleShot(m_parts.transfers->channelRetryMs(), this, [this, run = m_runGeneration] {
        if (run == m_runGeneration && m_auditId > 0)
            uploadNextTestImage();
    });
}

// Handles one image for each call, and onTestImageUploaded calls it again. The number of finished
// uploads is also the index of the next image: with three images and one uploaded, index 1 is
// next. At 3 the images are added to the audit a second later.
void AuditTestRun::uploadNextTestImage()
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
    const QString path = m_testImages.at(m_uploadedTestImages.size()).second;
    // A name of its own in the shared folder: two files a.1.png and a.2.png
    // stay two images, and nobody else's upload is replaced.
    const QString key = QString::fromStdString(newKey());
    const QString suffix = QFileInfo(path).suffix();
    m_uploadingName = suffix.isEmpty() ? key : key + QLatin1Char('.') + suffix;
    m_parts.transfers->uploadTestImage(testImageFolder(), path, key);
}

void AuditTestRun::onTestImageUploaded()
{
    // The data source is looked up with the size before the append, which is the index of the file
    // just uploaded. One m_uploadingName is enough because uploads follow one another.
    m_uploadedTestImages.append(qMakePair(m_testImages.at(m_uploadedTestImages.size()).first, m_uploadingName));
    ++m_testImagesUploaded;
    // The first of four uploads shows 0.25; a single image gets no percentage.
    if (m_testImagesTotal > 1)
        emit m_parts.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Images"), QString(),
                                                     float(m_testImagesUploaded) / float(m_testImagesTotal), 2);
    uploadNextTestImage();
}

void AuditTestRun::addTestImagesToAudit()
{
    m_parts.notices->busy(QStringLiteral("Adding images to audit..."));
    // Stays set after this method returns. onAuditLastResult clears it when the result is there,
    // resetTestRun in the other cases.
    Http::forceReplySuccess = true;
    m_addImageBodies.clear();
    for (const auto& uploaded : m_uploadedTestImages) {
        // An upload named k.png is passed on as /app/input_data/k.png, together with the data
        // source it was chosen for.
        const QJsonObject body{{"audit_id", m_auditId},
                               {"image_path", QLatin1String(kRemoteInput) + uploaded.second},
                               {"inspection_point", QString::fromStdString(uploaded.first)}};
        m_addImageBodies.append(audit::jsonBody(body));
    }
    m_addImagesTotal = m_addImageBodies.size();
    m_addImagesDone = 0;
    sendNextAddImage();
}

// Sends one request and leaves it to onAddImageCompleted to call again, so the images are added in
// row order. Once the list is empty it turns to waiting for the run's end.
void AuditTestRun::sendNextAddImage()
{
    if (!m_addImageBodies.isEmpty()) {
        m_parts.client->SendRequest(Http::RequestType::AuditAddImage, m_addImageBodies.takeFirst());
        return;
    }
    m_parts.notices->busy(QStringLiteral("Audit started..."));
    m_addImagesTotal = 0;
    m_addImagesDone = 0;
    // Only now: a message on the queue before the images were added is not
    // this run's end.
    m_awaitingResult = true;
    m_resultsBroker->StartConsuming();
    // The waiting time counts from here. If the end message came earlier, m_awaitingResult is
    // already false, and if the run was reset, its number differs; either way the timer does
    // nothing.
    QTimer::singleShot(m_resultWaitMs, this, [this, run = m_runGeneration] {
        if (run != m_runGeneration || !m_awaitingResult)
            return;
        stopResultsConsumer();
        // The text is put together before endTestRun sets m_auditId to -1, so it still names the
        // right audit.
        endTestRun(QStringLiteral("No result of audit %1 arrived from OxelAudit in time.").arg(m_auditId));
    });
}

void AuditTestRun::onAddImageCompleted()
{
    qDebug() << "SignalAuditAddImageCompleted";
    // After a reset the id is -1 and the list is empty; without this check a late reply would make
    // sendNextAddImage start waiting for a result.
    if (m_auditId <= 0)
        return;
    ++m_addImagesDone;
    if (m_addImagesTotal > 1)
        emit m_parts.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Adding Images..."), QString(),
                                                     float(m_addImagesDone) / float(m_addImagesTotal), 2);
    sendNextAddImage();
}

void AuditTestRun::slotAuditTaskFinishedMessage(const std::string& message)
{
    qDebug() << "slotAuditTaskFinishedMessage - Audit Finished." << QString::fromStdString(message);
    // Another run's end, or a message while none is awaited, is left alone.
    if (!m_awaitingResult || auditIdOf(message) != m_auditId)
        return;
    m_resultMessage = QString::fromStdString(message);
    m_parts.notices->busy(QStringLiteral("Audit is done. Getting results"));
    // The waiting ends before the result is requested, so a repeated end message for the same
    // audit is ignored and the time-out no longer applies.
    stopResultsConsumer();
    m_fetchingResult = true;
    m_resultFetches = 1;
    m_parts.client->SendRequest(Http::RequestType::GetLastAuditResult);
}

// Uses a result only while m_fetchingResult is set and otherwise just logs it. The request names
// no audit, so the id in the reply has to be compared with the run's own.
void AuditTestRun::onAuditLastResult(const Http::DtoAuditResult& result)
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
            // The first request was counted as 1 by slotAuditTaskFinishedMessage, so at most two
            // more follow, a second apart. A third reply with another id ends the run.
            ++m_resultFetches;
            QTimer::singleShot(1000, this, [this, run = m_runGeneration] {
                if (run == m_runGeneration && m_fetchingResult)
                    m_parts.client->SendRequest(Http::RequestType::GetLastAuditResult);
            });
            return;
        }
        endTestRun(QStringLiteral("The result of audit %1 was not found on OxelAudit.").arg(m_auditId));
        return;
    }
    // Cleared before the wizard opens, so a further result arriving meanwhile does not open it
    // again.
    m_fetchingResult = false;
    Http::forceReplySuccess = false;
    m_parts.notices->hide();
    m_parts.notices->lock(true);
    m_resultPage->setResults(result);
    m_resultWizard->setNextButtonEnabled(true);
    audit::runWizard(m_resultWizard);
    m_parts.notices->lock(false);
}

// The common end of a run that failed to start or brought no result. The message and the unlocking
// are done here because resetTestRun also runs at the start of a new run.
void AuditTestRun::endTestRun(const QString& text)
{
    resetTestRun();
    m_parts.notices->message(text, 3000);
    m_parts.notices->lock(false);
}

void AuditTestRun::resetTestRun()
{
    Http::forceReplySuccess = false;
    // After the end message has arrived the consumer is stopped already, so this concerns only a
    // run still waiting.
    if (m_awaitingResult)
        stopResultsConsumer();
    m_fetchingResult = false;
    m_parts.transfers->dropTestImageUpload();
    m_testImages.clear();
    m_uploadedTestImages.clear();
    m_testImagesTotal = 0;
    m_testImagesUploaded = 0;
    m_addImageBodies.clear();
    m_addImagesTotal = 0;
    m_addImagesDone = 0;
    m_auditId = -1;
    // Makes the delayed lambdas of the old run give up. Checking m_auditId alone would not do,
    // because the next run soon has a positive id again.
    ++m_runGeneration;
}

} // namespace oxel_train_gui
