/*
 * Runs one synchronization of an imageset from a dialog page: annotations first, then the imageset
 * record, then the image files the server asks for, sent one at a time over SFTP. Each step starts
 * from the reply to the one before, so the slots form a chain from the Synchronize click to
 * finish. The flags running, is_stopped and is_failed decide whether a late reply still counts,
 * and the run number m_run does the same for timers. Failures end in failRun or stopRun, while
 * HTTP errors first go through a limited number of retries.
 */
#include "session_exchange/SynchData.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <SQLiteCpp/Exception.h>

#include <iostream>
#include <unordered_map>

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/ImagesetBodies.h"
#include "server/RemoteLists.h"
#include "server/RequestCatalogue.h"
#include "server/SftpClient.h"
#include "session_exchange/ImagesetAnnotations.h"
#include "session_exchange/ServerFiles.h"
#include "gallery/GalleryState.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RowAccess.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"

namespace oxel_train_gui {

// Shown when another imageset on the server, with a different key, already has this name.
const char* const SynchData::kNameTakenText = "Synchronize failed, reason:\nImageset with that name already exists!";
// Used when a key cannot serve as a file name, and when the server asks for an image this imageset
// does not hold locally.
const char* const SynchData::kCorruptedDataText =
    "Synchronize failed. Corrupted Data. \nTry duplicating this imageset and synch again.";
const char* const SynchData::kSftpSettingsHint = "Check the SFTP settings (SFTP Credentials on the training screen).";

namespace {

// The wait for the SFTP channel polls at this step and adds it up, so 30000 ms at 50 ms a tick is
// 600 ticks before the run gives up.
constexpr int kChannelPollMs = 50;
constexpr int kChannelTimeoutMs = 30000;
// Compared with <= against a count that starts at 0, so the first eleven HTTP errors of a run each
// bring another try and the twelfth ends it.
constexpr int kRetryLimit = 10;
// The widest line of the error line; longer reasons are shortened.
constexpr int kErrorLineWidth = 540;

const char* const kLineStyle = "line-height:17px;color:#BDBDBD;font-size:14px;";
const char* const kBarStyle =
    "QProgressBar{background-color:rgba(255,255,255,0.2);border-radius:4px;}"
    "QProgressBar::chunk{border-radius:4px;background:qlineargradient(x1:0,y1:0.5,x2:1,y2:0.5,stop:0 "
    "#43BD43,stop:1 #1A771A);}";

// The size comes first here but second in interFontFamily; keep the swap in mind when changing a
// call.
QFont interFont(int pointSize, int weight)
{
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString percentText(int percent)
{
    // The last percent sign is followed by no digit, so arg leaves it in place: 42 gives "(42%)".
    return QStringLiteral("(%1%)").arg(percent);
}

// The name after its last ".", without it (empty without a dot).
std::string extensionOf(const std::string& name)
{
    // Searching from the end takes the last part only: "scan.tar.gz" gives "gz", and "scan." gives
    // an empty text.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

QString serverText(const QString& host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// lost tells the two cases apart: true when the channel had been open before, false when the
// connection never got that far.
QString failureSentence(const QString& host, int port, bool lost)
{
    return lost ? QStringLiteral("Synchronization stopped: the connection to the file server %1 was lost.")
                      .arg(serverText(host, port))
                : QStringLiteral("Synchronization stopped: no connection to the file server %1.")
                      .arg(serverText(host, port));
}

// A local file that cannot be read is no matter of the file server.
bool isLocalUploadFailure(const QString& error)
{
    // The test goes by how the message begins, so it depends on the SFTP client's wording. A text
    // that no longer matches would be reported with the file server's address and the settings
    // hint.
    return error.startsWith(QLatin1String("Cannot read local file")) || error.startsWith(QLatin1String("Refused upload"));
}

} // namespace

// The long form for the page's error line: the sentence, the reason in brackets on its own line
// when there is one, then the hint.
QString SynchData::sftpFailureLine(const QString& host, int port, const QString& reason, bool lost)
{
    QString line = failureSentence(host, port, lost);
    if (!reason.isEmpty())
        line += QStringLiteral("\n(") + reason + QLatin1Char(')');
    return line + QLatin1Char('\n') + QString::fromLatin1(kSftpSettingsHint);
}

// The short form for the notice sent by signalSSHErrorOccured; it leaves the reason out, which
// stays on the page.
QString SynchData::sftpFailureNotice(const QString& host, int port, bool lost)
{
    return failureSentence(host, port, lost) + QLatin1Char('\n') + QString::fromLatin1(kSftpSettingsHint);
}

// Reads the imageset and its images from the local database into the record the server compares
// with its own. It returns nothing on failure and then sets *error, so error must point to a
// string.
std::optional<Http::ImagesetSynchRecord> localImagesetSynchRecord(const std::string& imagesetKey, QString* error)
{
    Http::ImagesetSynchRecord record;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        if (!imageset) {
            // An empty list would tell the server that every image is gone.
            *error = QStringLiteral("Selected Imageset does not exist locally!");
            return std::nullopt;
        }
        record.key = imageset->key;
        record.name = imageset->name;
        record.usage_type = imageset->usage_type;
        const std::vector<ImageRecord*> rows = selectImagesOfImageset(imageset->id);
        record.images.reserve(rows.size());
        for (const auto& image : rowaccess::owned(rows))
            record.images.push_back({image->key, image->name, image->width, image->height, image->channel,
                                     extensionOf(image->name), image->hash, image->assign_type});
    } catch (const SQLite::Exception& e) {
        *error = QString::fromUtf8(e.what());
        // The half-filled record is thrown away on a read error: a short image list would make the
        // server take the absent images for deleted ones.
        return std::nullopt;
    }
    return record;
}

// Reads and serializes off the GUI thread. An empty body in the result means failure, with the
// cause in error. adjust also runs on the worker, so it must own what it uses and touch no widget
// or page member.
QFuture<ImagesetSynchBody> buildImagesetSynchBody(const std::string& imagesetKey,
                                                  std::function<void(Http::ImagesetSynchRecord&)> adjust)
{
    return QtConcurrent::run([imagesetKey, adjust = std::move(adjust)] {
        // Declared ahead of the read, so it is in place for the queries of
        // localImagesetSynchRecord and lasts until the lambda returns.
        LocalDbOwnReadConnection ownConnection;
        ImagesetSynchBody out;
        std::optional<Http::ImagesetSynchRecord> record = localImagesetSynchRecord(imagesetKey, &out.error);
        if (!record)
            return out;
        // Changes are made before the record becomes JSON; later ones would not reach the body.
        if (adjust)
            adjust(*record);
        out.body = Http::imagesetSynchJson(*record);
        return out;
    });
}

// Builds the widgets and the two HTTP clients, but starts no request and no connection; showEvent
// does that. imagesOnly leaves out the annotation step, and allAnnotationSets sends the visible
// sets of the imageset even when one is selected.
SynchData::SynchData(QWidget* parent, bool imagesOnly, bool allAnnotationSets)
    : QDialog(parent), imagesOnly(imagesOnly), allAnnotationSets(allAnnotationSets)
{
    setObjectName(QStringLiteral("synchData"));
    loadInterFonts();
    setFixedSize(570, 450);
    // The page's own background: its labels and picture stay transparent
    // over it instead of drawing boxes of their own.
    setStyleSheet(QStringLiteral("QDialog { background: #1A1D21; } QLabel { background: transparent; }"));
    // Inside a wizard the page is no window: its sheet's background is drawn
    // only with this.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(5);
    layout->addWidget(new oxel_gui::wxImage(this, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Training/synching_sandtimer.svg")),
                                            60, 60),
                      0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* title = new QLabel(QStringLiteral("Sync Data"), this);
    title->setFixedSize(189, 42);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(interFont(35, 63));
    title->setStyleSheet(QStringLiteral("line-height:42px;text-align:center;color:#FFFFFF;font-size:35px;"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    // This order fixes the row numbers used by setRow and the bars: 0 is the annotations, 1 the
    // files done out of all files, 2 the progress within the current file.
    const char* const captions[3] = {"ROI ", "IMAGE SET ", "IMAGE "};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(captions[i]), this);
        caption->setFont(interFont(14, 50));
        caption->setStyleSheet(QString::fromLatin1(kLineStyle));
        percents[i] = new QLabel(percentText(0), this);
        percents[i]->setFont(interFont(14, 75));
        percents[i]->setStyleSheet(QString::fromLatin1(kLineStyle));
        auto* row = new QHBoxLayout();
        row->addStretch();
        row->addWidget(caption);
        row->addWidget(percents[i]);
        row->addStretch();
        layout->addLayout(row);
        bars[i] = new QProgressBar(this);
        bars[i]->setRange(0, 100);
        bars[i]->setFixedSize(294, 8);
        bars[i]->setTextVisible(false);
        bars[i]->setStyleSheet(QString::fromLatin1(kBarStyle));
        layout->addWidget(bars[i], 0, Qt::AlignHCenter);
        if (i < 2)
            layout->addSpacing(20);
        else
            layout->addStretch();
    }

    statusLabel = new QLabel(this);
    statusLabel->setFont(interFont(14, 50));
    statusLabel->setStyleSheet(QString::fromLatin1(kLineStyle));
    fileLabel = new QLabel(this);
    // A fixed width keeps the row from jumping with each file name; uploadNextFile shortens the
    // name to this width.
    fileLabel->setFixedWidth(300);
    fileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fileLabel->setFont(interFont(14, 75));
    fileLabel->setStyleSheet(QString::fromLatin1(kLineStyle));
    auto* statusRow = new QHBoxLayout();
    statusRow->addStretch();
    statusRow->addWidget(statusLabel);
    statusRow->addWidget(fileLabel);
    statusRow->addStretch();
    layout->addLayout(statusRow);
    sizeLabel = new QLabel(this);
    sizeLabel->setFont(interFont(14, 75));
    sizeLabel->setStyleSheet(QString::fromLatin1(kLineStyle));
    layout->addWidget(sizeLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("errorLine"));
    errorLabel->setAlignment(Qt::AlignCenter);
    errorLabel->setFont(interFont(14, 75));
    // The red of the other stop lines: 4.5 : 1 and more on the page's grey.
    errorLabel->setStyleSheet(QStringLiteral("line-height:17px;color:#F25555;font-size:14px;"));
    // Failure texts name the server and what to check: they wrap.
    errorLabel->setWordWrap(true);
    // The same width is used to measure the text's height in showErrorLine and to shorten reasons,
    // so the three must change together.
    errorLabel->setFixedWidth(kErrorLineWidth);
    layout->addWidget(errorLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    synchButton = new oxel_gui::wxButtonGreen(QStringLiteral("Synchronize"), this);
    synchButton->setFixedSize(154, 40);
    // Outlined on the page: the style sheet's filled green would hide the text.
    synchButton->setStyleSheet(
        QStringLiteral("border: 1px solid #43bd43; border-radius: 4px; color: #43bd43; background: transparent;"));
    stopSynchButton = new oxel_gui::wxButtonRed(QStringLiteral("Stop Synching"), this);
    stopSynchButton->setFixedSize(154, 40);
    stopSynchButton->setStyleSheet(
        QStringLiteral("border: 1px solid #F25555; border-radius: 4px; color: #F25555; background: transparent;"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(synchButton);
    buttons->addWidget(stopSynchButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(20);

    // The requests of a run go through their own client: a run that ends
    // abandons them, so no reply of an earlier run reaches a later one. The
    // listing of the server's imagesets is no part of a run.
    http = new Http::HttpConnectionManager();
    http->setParent(this);
    connect(http, &Http::HttpConnectionManager::SignalCreateOrUpdateRoiGroupCompleted, this,
            &SynchData::slotCreateOrUpdateRoiGroupCompleted);
    connect(http, &Http::HttpConnectionManager::SignalSynchImagesetCompleted, this,
            &SynchData::slotSynchImagesetCompleted);
    connect(http, &Http::HttpConnectionManager::SignalErrorOccured, this, &SynchData::handleHttpError);
    listing = new Http::HttpConnectionManager();
    listing->setParent(this);
    connect(listing, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &SynchData::slotGetImagesetsCompleted);
    // A failed listing is only logged. It must not reach handleHttpError, which would count it as
    // an error of the run and start a retry.
    connect(listing, &Http::HttpConnectionManager::SignalErrorOccured, this, [](const std::string& msg) {
        qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(msg);
    });
    connect(synchButton, &QAbstractButton::clicked, this, &SynchData::slotBtnSynchClicked);
    connect(stopSynchButton, &QAbstractButton::clicked, this, &SynchData::slotBtnStopSynchClicked);

    // Its timeout is connected anew for each run in slotSynchImagesetCompleted, because the
    // handler carries that run's keys.
    channelWait = new QTimer(this);
    channelWait->setInterval(kChannelPollMs);

    // No connection yet: every show makes a fresh client, so one made here
    // would only be an SSH connection at start-up for each page.
    slotClearWidget();
}

SynchData::~SynchData()
{
    // The client's signals are cut while the page is still whole, so none can reach a slot of a
    // half-destroyed page.
    dropSftpClient();
}

// ---------------------------------------------------------------------------
// Showing and clearing

void SynchData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The listing is asked for at each show, so the name check in synchImageset works with names
    // from this visit and not from start-up.
    listing->SetMainServerUrl();
    listing->SendRequest(Http::RequestType::GetImagesets, QByteArray(), QByteArray::fromStdString(LoginState.token));
    slotClearWidget();
    // Comes after the clearing, so a failure text of the new connection is not wiped by it.
    resetSftpClient();
}

void SynchData::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    slotClearWidget();
}

void SynchData::paintEvent(QPaintEvent* event)
{
    // The page lies on its own grey (the style sheet's background), as the
    // wizard's other pages do: no black veil over it, which inside a wizard
    // read as a black hole in the grey frame.
    QDialog::paintEvent(event);
}

// Resets widgets only. The run's flags, its requests and the connection stay as they are, so
// callers that start or end a run must set those themselves.
void SynchData::slotClearWidget()
{
    for (int i = 0; i < 3; ++i) {
        bars[i]->setRange(0, 100);
        bars[i]->setValue(0);
        percents[i]->setText(percentText(0));
    }
    synchButton->show();
    stopSynchButton->hide();
    statusLabel->clear();
    fileLabel->clear();
    sizeLabel->clear();
    showErrorLine(QString());
}

void SynchData::slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets)
{
    storeRemoteImagesets(std::move(imagesets));
}

// type is an Http::RequestType passed as an int. The server address is set and the login token
// read at each call, so a change of either takes effect with the next request.
void SynchData::send(int type, const QByteArray& body, const QByteArray& secondKey)
{
    http->SetMainServerUrl();
    http->SendRequest(Http::RequestType(type), body, QByteArray::fromStdString(LoginState.token), secondKey);
}

void SynchData::setRow(int row, int percent)
{
    bars[row]->setValue(percent);
    percents[row]->setText(percentText(percent));
}

// ---------------------------------------------------------------------------
// A run

void SynchData::slotBtnSynchClicked()
{
    // A retry comes through this slot while running is still true, so it has to pass. A plain
    // click is turned away: hiding the page brings the button back even during a run.
    if (running && !is_retry_pending) {
        emit signalDisplayNotification(QStringLiteral("A synchronization is running: stop it before starting again"),
                                       false, 3000, QString());
        return;
    }
    // A retry keeps its count, its run number and the flags of finished steps. Resetting them here
    // would send accepted annotations again and let the retries go on without end.
    if (!is_retry_pending) {
        retry_count = 0;
        // A new run: nothing of the earlier one (a reply, a timer) counts.
        endRunRequests();
    }
    lockButtonsBriefly();
    slotClearWidget();
    // The connection made when the page was shown is used if its channel is open; otherwise a new
    // one is started now, so it can come up while the first requests are on their way.
    if (!sftp || !sftp->hasChannel())
        resetSftpClient();
    synchButton->hide();
    stopSynchButton->show();
    // Next stays off until finish turns it on; a failed or stopped run turns on only the close
    // button again.
    emit setNextButtonEnabled(false);
    emit setCloseButtonDisabled(true);
    if (!is_retry_pending) {
        is_roi_group_synchronized = false;
        is_imageset_synchronized = false;
        is_image_data_synchronized = false;
    }
    uploaded_count = 0;
    upload_total = 0;
    is_stopped = false;
    is_failed = false;
    running = true;
    // Kept before synchRoiGroups runs, because a failure in there clears is_retry_pending.
    const bool retry = is_retry_pending;
    if (imagesOnly) {
        // Counted as done from the start: updateProgress calls finish only when this flag is set.
        is_roi_group_synchronized = true;
    } else if (!is_roi_group_synchronized) {
        emit signalDisplayNotification(QStringLiteral("Synchronizing ROIs"), true, -1, QString());
        QCoreApplication::processEvents();
        synchRoiGroups();
    }
    if (sftp)
        sftp->logConnectingToHost();
    // A first attempt with annotations waits for their reply, which calls synchImageset itself.
    // The direct call is for runs without that step and for retries whose annotations were already
    // accepted. A failure above has cleared running and ends it here.
    if (running && (imagesOnly || (retry && is_roi_group_synchronized)))
        synchImageset();
}

void SynchData::showErrorLine(const QString& text)
{
    // A failure ends the file being sent: no "Synching" line stays beside it.
    statusLabel->clear();
    fileLabel->clear();
    sizeLabel->clear();
    errorLabel->setText(text);
    // Every line of the text shows, its last (what to check) too.
    errorLabel->setMinimumHeight(text.isEmpty() ? 0 : errorLabel->heightForWidth(kErrorLineWidth));
}

// Ends the run with a reason on the page. Unlike stopRun it keeps the SFTP client and the bars.
// The flags are set before processEvents, so events handled there already find the run over.
void SynchData::failRun(const QString& text)
{
    showErrorLine(text);
    synchButton->show();
    stopSynchButton->hide();
    is_failed = true;
    running = false;
    is_retry_pending = false;
    retry_count = 0;
    // Raises the run number, which turns a pending retry or the delayed start of an upload into a
    // no-op.
    endRunRequests();
    channelWait->stop();
    emit setCloseButtonDisabled(false);
    emit signalHideNotification();
    QCoreApplication::processEvents();
}

// Collects either the one selected annotation set or all visible sets of the imageset and sends
// them in a single request. The reply arrives in slotCreateOrUpdateRoiGroupCompleted.
void SynchData::synchRoiGroups()
{
    std::vector<Http::DtoRoiGroup> groups;
    if (!allAnnotationSets && selectedAnnotationSet) {
        // Without an active imageset the group stays null and the run fails below; the request at
        // the end relies on this, as it reads activeImageset->key.
        std::unique_ptr<Http::DtoRoiGroup> group(
            activeImageset ? selectImagesetAnnotations(selectedAnnotationSet->key) : nullptr);
        if (!group) {
            failRun(QStringLiteral("Internal Error. Cannot locate the annotation set!"));
            return;
        }
        groups.push_back(std::move(*group));
    } else {
        if (!activeImageset) {
            failRun(QStringLiteral("Internal Error. Cannot locate the selected imageset!"));
            return;
        }
        qDebug() << "Selected Imageset:" << QString::fromStdString(activeImageset->key) << activeImageset->id;
        try {
            std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(activeImageset->id));
            if (!imageset) {
                failRun(QStringLiteral("Selected Imageset does not exist locally!"));
                return;
            }
            for (const auto& group : rowaccess::owned(selectRoiGroupsOfImageset(imageset->id))) {
                // Hidden groups hold predictions; they never leave the workstation.
                if (group->hide)
                    continue;
                // A set that cannot be loaded is left out and the others are still sent.
                std::unique_ptr<Http::DtoRoiGroup> set(selectImagesetAnnotations(group->key));
                if (set)
                    groups.push_back(std::move(*set));
            }
        } catch (const SQLite::Exception& e) {
            failRun(QString::fromUtf8(e.what()));
            return;
        }
    }
    stopSynchButton->hide(); // while the request is on its way
    send(int(Http::RequestType::CreateOrUpdateRoiGroup), Http::roiGroupsJson(groups),
         QByteArray::fromStdString(activeImageset->key));
}

void SynchData::slotCreateOrUpdateRoiGroupCompleted(bool result)
{
    // A reply that arrives after Stop or a failure must not start the next step.
    if (!running || is_stopped || is_failed)
        return;
    stopSynchButton->show();
    if (!result) {
        failRun(QStringLiteral("ROIs group synchronization failed!"));
        return;
    }
    // Set before synchImageset, so a retry after an error in that step skips the annotations.
    is_roi_group_synchronized = true;
    if (!imagesOnly)
        synchImageset();
    updateProgress();
}

// Checks the name, builds the body on a worker and sends it from the watcher's finished handler.
// It returns at once; the server's answer comes to slotSynchImagesetCompleted.
void SynchData::synchImageset()
{
    if (!activeImageset) {
        qDebug() << "Invalid Imageset selected";
        failRun(QStringLiteral("Internal Error. Cannot locate the selected imageset!"));
        return;
    }
    for (const Http::DtoImageset& remote : remoteImagesets) {
        // The same name under the same key is this imageset from an earlier synchronization and is
        // allowed. Only another key makes it a clash.
        if (remote.name == activeImageset->name && remote.key != activeImageset->key) {
            qDebug() << "Found imageset with same name" << QString::fromStdString(remote.name);
            fileLabel->clear();
            failRun(QString::fromLatin1(kNameTakenText));
            return;
        }
    }
    // Built on a worker; a stop or failure meanwhile throws the body away.
    dropBodyBuild();
    bodyBuild = new QFutureWatcher<ImagesetSynchBody>(this);
    QFutureWatcher<ImagesetSynchBody>* watcher = bodyBuild;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // A watcher that has been replaced may still report; only the current one may send.
        if (watcher != bodyBuild)
            return;
        // Copied out before the watcher is given up.
        const ImagesetSynchBody built = watcher->result();
        dropBodyBuild();
        if (!running || is_stopped || is_failed)
            return;
        // An empty body is how buildImagesetSynchBody reports a failed read.
        if (built.body.isEmpty()) {
            failRun(built.error);
            return;
        }
        send(int(Http::RequestType::SynchImageset), built.body);
        if (imagesOnly && !is_stopped)
            emit signalDisplayNotification(QStringLiteral("Checking Images"), true, -1, QString());
    });
    // Plain copies for the worker, which must not read activeImageset while the page may change
    // it. They overwrite the values of the database row, so the name sent is the one checked
    // against the server's list above.
    const std::string name = activeImageset->name;
    const int usageType = activeImageset->usage_type;
    // The future is set after the connect, so a build that finishes very quickly is still
    // reported.
    watcher->setFuture(buildImagesetSynchBody(activeImageset->key, [name, usageType](Http::ImagesetSynchRecord& record) {
        record.name = name;
        record.usage_type = usageType;
    }));
}

// Cuts off what is left of a run. The timers cannot be recalled, but each holds the number it
// started with: one started in run 7 finds 8 and does nothing.
void SynchData::endRunRequests()
{
    ++m_run;
    http->abandonRequests();
    dropBodyBuild();
}

void SynchData::dropBodyBuild()
{
    if (!bodyBuild)
        return;
    // Disconnected first, so a finished build no longer calls back. The worker itself is not
    // interrupted; it runs to its end and its result is dropped.
    bodyBuild->disconnect(this);
    // Deleted later and not at once, because this is also called from the watcher's own finished
    // signal.
    bodyBuild->deleteLater();
    bodyBuild = nullptr;
}

// Takes the list of wanted image keys and gets the transfer going. Despite its name, the field
// uploaded holds the keys still to be sent.
void SynchData::slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result)
{
    if (!running || is_stopped || is_failed)
        return;
    uploaded_count = 0;
    upload_total = int(synch_image_result.uploaded.size());
    QStringList keys;
    for (const std::string& key : synch_image_result.uploaded)
        keys << QString::fromStdString(key);
    const int run = m_run;
    // With nothing to send no connection is needed; uploadImageFiles then only marks the run
    // complete, half a second later.
    if (upload_total == 0) {
        QTimer::singleShot(500, this, [this, keys, run] {
            if (run == m_run)
                uploadImageFiles(keys);
        });
        return;
    }
    // A fresh connection for the transfer; the upload starts once its
    // channel is open.
    resetSftpClient();
    channelWaitedMs = 0;
    // Removes the handler of an earlier run, which would otherwise fire beside the new one with
    // its old keys.
    channelWait->disconnect();
    connect(channelWait, &QTimer::timeout, this, [this, keys, run] {
        // Covers a run that ended between two ticks, so the timer does not go on for it.
        if (run != m_run || !running || is_stopped) {
            channelWait->stop();
            return;
        }
        if (sftp && sftp->hasChannel()) {
            channelWait->stop();
            uploadImageFiles(keys);
            return;
        }
        channelWaitedMs += kChannelPollMs;
        if (channelWaitedMs >= kChannelTimeoutMs) {
            channelWait->stop();
            stopOnSftpFailure(QStringLiteral("no answer within %1 seconds").arg(kChannelTimeoutMs / 1000), false);
        }
    });
    channelWait->start();
}

// Prepares the remote folder and the list of local images, then sends the first file. upload_total
// must already be set, as zero means there is nothing to send.
void SynchData::uploadImageFiles(QStringList keys)
{
    if (!running || is_stopped)
        return;
    // The channel may have closed since it was last checked. sftpChannelSeen then chooses between
    // a lost connection and one that never opened.
    if (upload_total > 0 && (!sftp || !sftp->hasChannel())) {
        stopOnSftpFailure(QStringLiteral("the SFTP channel is closed"), sftpChannelSeen);
        return;
    }
    is_imageset_synchronized = true;
    if (upload_total == 0) {
        is_image_data_synchronized = true;
        updateProgress();
        return;
    }
    // The server names the files it wants, but only images of this
    // imageset ever leave the workstation.
    localImages.clear();
    // The rows are copied once, so the files are looked up without the database during the
    // transfer. After a read error the list is short, and uploadNextFile ends the run at the first
    // key it cannot find.
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(activeImageset->key));
        if (imageset)
            for (const auto& image : rowaccess::owned(selectImagesOfImageset(imageset->id)))
                localImages.push_back(*image);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
    const std::string userKey = LoginState.user_key;
    // Both keys become folder names on the server, so each must be a single plain path component;
    // a separator in one would change where the files land.
    if (!isSafeFileNameComponent(userKey) || !isSafeFileNameComponent(activeImageset->key)) {
        failRun(QString::fromLatin1(kCorruptedDataText));
        is_stopped = true;
        return;
    }
    // The target path and user key are joined as they are: "/data/" with user u1 and imageset k1
    // gives "/data/u1/k1". The closing slash is added after the folder is made, for the uploads.
    const QString base = QString::fromStdString(g_settings.sftp_target_path + userKey);
    remoteFolder = base + QLatin1Char('/') + QString::fromStdString(activeImageset->key);
    // Every missing folder of the path is made (the target path's own
    // included); the uploads queue behind them.
    sftp->createDirectoryPath(remoteFolder);
    remoteFolder += QLatin1Char('/');
    uploadKeys = keys;
    uploadIndex = 0;
    uploadNextFile();
}

// Sends one file; slotCreateImageCompleted moves uploadIndex on and calls this again. A single
// file in flight is what lets that slot match a completion to the current key.
void SynchData::uploadNextFile()
{
    if (!running || is_stopped || uploadIndex >= upload_total || uploadIndex >= uploadKeys.size())
        return;
    const std::string key = uploadKeys.at(uploadIndex).toStdString();
    const ImageRecord* image = nullptr;
    if (isSafeFileNameComponent(key))
        for (const ImageRecord& candidate : localImages)
            if (candidate.key == key)
                image = &candidate;
    // No match means the key is no usable file name or belongs to no image of this imageset. The
    // run ends here and the file is not skipped, so it cannot finish with an image still owed to
    // the server.
    if (!image) {
        failRun(QString::fromLatin1(kCorruptedDataText));
        is_stopped = true;
        return;
    }
    std::cout << "target_image_path " << remoteFolder.toStdString() << " image->path " << image->path
              << " image->name " << image->name << " image->key " << image->key << std::endl;
    sftp->uploadFileByKey(remoteFolder, QString::fromStdString(image->path), QString::fromStdString(image->name),
                          image->key);
    fileLabel->setText(QFontMetrics(fileLabel->font())
                           .elidedText(QString::fromStdString(image->name), Qt::ElideMiddle, fileLabel->width()));
    statusLabel->setText(QStringLiteral("Synching "));
}

void SynchData::slotCreateImageCompleted(std::string image_key)
{
    if (!running || is_stopped)
        return;
    // Only the file this run sends now counts (a transfer of an earlier
    // run that still ends says nothing of this one).
    if (uploadIndex >= uploadKeys.size() || uploadKeys.at(uploadIndex).toStdString() != image_key)
        return;
    uploaded_count += 1;
    consoleLog("image created : " + image_key, 2);
    // Truncated, not rounded: with three files the bar shows 33, 66 and then 100. The total is
    // tested first to avoid a division by zero.
    const int percent = upload_total > 0 ? int(float(uploaded_count) / float(upload_total) * 100.0f) : 0;
    bars[1]->setValue(percent);
    emit signalHideNotification();
    // Handlers of the signal above run at once and may have stopped the run, so the state is
    // checked again.
    if (!running || is_stopped)
        return;
    bars[2]->setValue(0);
    percents[1]->setText(percentText(percent));
    percents[2]->setText(percentText(0));
    // After the last file this reaches finish, which clears running, so uploadNextFile below
    // returns without sending.
    updateProgress();
    QCoreApplication::processEvents();
    ++uploadIndex;
    uploadNextFile();
}

// Fills the third row for the current file. 2500000 of 10000000 bytes shows 25% and
// "(2.50MB/10.00MB)", with a megabyte taken as 1000000 bytes.
void SynchData::slotUploadProgress(float progress, float total)
{
    if (upload_total <= 0 || !running || is_stopped)
        return;
    stopSynchButton->show();
    // A total of zero gives 0 percent and no division.
    const int percent = total > 0 ? int(progress / total * 100.0f) : 0;
    setRow(2, percent);
    sizeLabel->setText(QStringLiteral("(%1MB/%2MB)")
                           .arg(double(progress) / 1000 / 1000, 0, 'f', 2)
                           .arg(double(total) / 1000 / 1000, 0, 'f', 2));
}

// Brings the bars in line with the flags and counts and ends the run when all is done. There are
// two ways to the end: no files were wanted, or the number sent has reached the number wanted.
void SynchData::updateProgress()
{
    if (is_roi_group_synchronized) {
        setRow(0, 100);
        // True between the accepted annotations and the answer about the imageset. Stop is hidden
        // meanwhile and returns with the first upload progress. A failure just set by
        // synchImageset keeps the notice from appearing.
        if (!is_imageset_synchronized && uploaded_count == 0 && !is_failed && !is_stopped) {
            stopSynchButton->hide();
            emit signalDisplayNotification(QStringLiteral("Checking Images"), true, -1, QString());
        }
    }
    if (is_image_data_synchronized) {
        setRow(1, 100);
        setRow(2, 100);
        statusLabel->clear();
        fileLabel->clear();
        sizeLabel->clear();
    }
    if (is_roi_group_synchronized && is_image_data_synchronized) {
        finish();
        return;
    }
    if (uploaded_count > 0 && upload_total > 0 && uploaded_count == upload_total) {
        setRow(0, 100);
        setRow(1, 100);
        setRow(2, 100);
        statusLabel->clear();
        fileLabel->clear();
        sizeLabel->clear();
        if (is_roi_group_synchronized)
            finish();
    }
}

// The successful end, and the one place that enables Next. Both buttons stay hidden until the page
// is cleared again.
void SynchData::finish()
{
    synchButton->hide();
    stopSynchButton->hide();
    is_retry_pending = false;
    retry_count = 0;
    running = false;
    endRunRequests();
    emit setNextButtonEnabled(true);
    emit setCloseButtonDisabled(false);
    emit signalHideNotification();
}

// ---------------------------------------------------------------------------
// Failures and Stop

void SynchData::handleHttpError(const std::string& msg)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(msg);
    // A reply of no run (the listing at show, a request of a stopped run).
    if (is_stopped || !running)
        return;
    const QString text = QString::fromStdString(msg);
    // Pushes the count past the limit, so an error reported by the server itself is not retried.
    // The match is on part of the message, spelling included, so it depends on the HTTP client's
    // wording.
    if (text.contains(QLatin1String("server error occured")))
        retry_count = kRetryLimit + 1;
    if (retry_count <= kRetryLimit) {
        // Lets slotBtnSynchClicked pass while running is true and tells it to keep what was
        // reached. It stays set until the run ends, so the retries add up over all steps.
        is_retry_pending = true;
        ++retry_count;
        QTimer::singleShot(retryDelayMs, this, [this, run = m_run] {
            // Stop, a failure or a new run during the delay makes this timer do nothing.
            if (run != m_run || is_stopped || !is_retry_pending)
                return;
            qDebug().noquote() << "RETRYING " << retry_count << " is_roi_group_synchronized "
                               << int(is_roi_group_synchronized) << " is_imageset_synchronized "
                               << int(is_imageset_synchronized) << " is_image_data_synchronized "
                               << int(is_image_data_synchronized);
            slotBtnSynchClicked();
        });
        return;
    }
    qDebug() << "ABORTED " << retry_count;
    QString shown = text;
    if (shown.contains(QLatin1String("Connection closed")))
        shown = QStringLiteral("Connection to the server is momentarily lost. Try synchronizing again");
    if (shown.contains(QLatin1String("server error occured")))
        shown = QStringLiteral("Server internal error. Try synchronizing again");
    failRun(shown);
    emit signalDisplayNotification(shown, false, 2000, QString());
}

// Ends the run when a file could not be sent. A local file problem is shown without the server and
// the settings hint, which would send the user looking in the wrong place.
void SynchData::handleUploadFailed(const QString& error)
{
    if (!running || is_stopped)
        return;
    const QFontMetrics metrics(errorLabel->font());
    const QString reason = metrics.elidedText(error, Qt::ElideMiddle, kErrorLineWidth - 10);
    if (isLocalUploadFailure(error)) {
        failRun(QStringLiteral("Synchronize failed, reason:\n") + reason);
        return;
    }
    // A lost connection follows as an SSH error, which says so in its place.
    failRun(QStringLiteral("Synchronize failed, reason:\n") + reason + QStringLiteral("\nFile server ") +
            serverText(sftpHost, sftpPort) + QStringLiteral(". ") + QString::fromLatin1(kSftpSettingsHint));
}

void SynchData::handleFolderFailed(const QString& folder, const QString& error)
{
    if (!running || is_stopped)
        return;
    // The folder on a line of its own (shortened in its middle, so its end
    // stays), the server, and why.
    const QFontMetrics metrics(errorLabel->font());
    // The folder gets its own line, so it is cut from the message: "Cannot create remote folder
    // '/a/b': Permission denied" leaves "Permission denied". A message in another form is kept
    // whole.
    const QString prefix = QStringLiteral("Cannot create remote folder '%1': ").arg(folder);
    const QString reason = error.startsWith(prefix) ? error.mid(prefix.size()) : error;
    failRun(QStringLiteral("Synchronize failed: the folder\n") + metrics.elidedText(folder, Qt::ElideMiddle, kErrorLineWidth - 10)
            + QStringLiteral("\ncannot be made on the file server ") + serverText(sftpHost, sftpPort) + QStringLiteral(" (")
            + metrics.elidedText(reason, Qt::ElideRight, kErrorLineWidth / 2) + QStringLiteral(").\n")
            + QString::fromLatin1(kSftpSettingsHint));
    // The uploads queued behind the folder go with the client.
    dropSftpClient();
}

// Acts without a run too: the connection is made when the page is shown and can fail before
// Synchronize is pressed.
void SynchData::handleSshError(const QString& errorString)
{
    stopOnSftpFailure(errorString, sftpChannelSeen);
}

// Stops the run on a connection failure, with the full text on the page and the short one in the
// signal. The texts are built first, while the client that failed still exists.
void SynchData::stopOnSftpFailure(const QString& reason, bool lost)
{
    const QFontMetrics metrics(errorLabel->font());
    const QString line =
        sftpFailureLine(sftpHost, sftpPort, metrics.elidedText(reason, Qt::ElideMiddle, kErrorLineWidth - 30), lost);
    const QString notice = sftpFailureNotice(sftpHost, sftpPort, lost);
    // The client that failed is dropped; the next Synchronize connects anew.
    // The bars keep what was reached, so the page shows where it stopped.
    stopRun(false, false);
    showErrorLine(line);
    emit signalSSHErrorOccured(notice);
    QCoreApplication::processEvents();
}

void SynchData::slotBtnStopSynchClicked()
{
    stopRun(true);
}

// Ends a run by Stop or by a connection failure. reconnect leaves a new client connecting for the
// next click; without it the client is only dropped, so a server that refuses is not tried over
// and over. clear decides whether the bars go back to zero.
void SynchData::stopRun(bool reconnect, bool clear)
{
    lockButtonsBriefly();
    if (clear) {
        slotClearWidget();
    } else {
        statusLabel->clear();
        fileLabel->clear();
        sizeLabel->clear();
    }
    synchButton->show();
    stopSynchButton->hide();
    channelWait->stop();
    emit setCloseButtonDisabled(false);
    uploaded_count = 0;
    upload_total = 0;
    if (reconnect)
        resetSftpClient();
    else
        dropSftpClient();
    is_stopped = true;
    running = false;
    is_retry_pending = false;
    // Comes after is_retry_pending is cleared; together they keep a waiting retry from starting
    // the stopped run again.
    endRunRequests();
    emit signalHideNotification();
}

void SynchData::dropSftpClient()
{
    if (!sftp)
        return;
    // Must come before closeChannel, so that closing on purpose is not reported to the page as a
    // failure.
    sftp->disconnect(this);
    if (sftp->hasChannel())
        sftp->closeChannel();
    sftp.reset();
}

void SynchData::resetSftpClient()
{
    dropSftpClient();
    sftp = makeMainServerSftpClient();
    sftpChannelSeen = false;
    // Kept outside the client, because a failure text must still name the server when sftp is
    // already null.
    sftpHost = sftp->connectionParameters().host;
    sftpPort = sftp->connectionParameters().port;
    connect(sftp.get(), &SftpClient::fileUploadCompleted, this, &SynchData::slotCreateImageCompleted);
    connect(sftp.get(), &SftpClient::fileTransferProgress, this, &SynchData::slotUploadProgress);
    connect(sftp.get(), &SftpClient::channelOpened, this, [this] { sftpChannelSeen = true; });
    // A connection that never opens its channel (refused, failed login,
    // changed host key, no SFTP on the server) ends the same way; the
    // handler drops the client, so the SSH error after it is not heard.
    connect(sftp.get(), &SftpClient::channelFailed, this, &SynchData::handleSshError);
    connect(sftp.get(), &SftpClient::signalSSHErrorOccured, this, &SynchData::handleSshError);
    connect(sftp.get(), &SftpClient::fileUploadFailed, this, &SynchData::handleUploadFailed);
    connect(sftp.get(), &SftpClient::directoryCreationFailed, this, &SynchData::handleFolderFailed);
    // Last, after the connects, so that no early signal of the connection is missed.
    sftp->connectToHost();
}

// Both buttons ignore clicks for a second, so a double click on one does not land on the other
// that takes its place. This changes only the enabled state; which button shows is decided by the
// callers.
void SynchData::lockButtonsBriefly()
{
    synchButton->setEnabled(false);
    stopSynchButton->setEnabled(false);
    QTimer::singleShot(1000, this, [this] {
        synchButton->setEnabled(true);
        stopSynchButton->setEnabled(true);
    });
}

} // namespace oxel_train_gui
