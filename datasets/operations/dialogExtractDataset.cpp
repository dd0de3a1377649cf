/*
 * Cuts the bounding boxes of chosen ROIs out of their images and writes them as JPEG files, with a
 * dialog that picks the groups and shows the progress. The dialog lives on the GUI thread and the
 * worker on the dialog's own thread; they speak only through signals. A run goes from slotAccepted
 * through startExtract to onStartExtract, which reports each ROI and ends with either the
 * cancelled signal or the finished signal. The dialog counts as running until one of these two
 * arrives, and refuses to close before that. The list of written paths goes out with
 * signalCreateExtractedImages for the import.
 */
#include "datasets/operations/dialogExtractDataset.h"
#include "core/ImageCodecs.h"

#include "core/DiskWrites.h"
#include "core/Fonts.h"
#include "core/JobConnect.h"
#include "datasets/operations/DatasetDialogFrame.h"
#include "core/Log.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "gallery/ComponentSelectionSteps.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/SessionFolders.h"
#include "storage/geometry/Geometry.h"
#include "widgets/DialogKeys.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

namespace oxel_train_gui {

namespace {

// How long the dialog's closing notices stay, in milliseconds.
constexpr int kNoticeMs = 2000;
// "_" with a number of up to seven digits that keeps a cut's name unique.
constexpr int kNumberBytes = 8;

void logVerbose(const QString& line)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(line.toStdString(), 1, kVerboseLogFile);
}

// The last image decoded, so the ROIs of one image decode it once.
struct DecodedImage
{
    // Zero means that nothing has been decoded yet.
    int imageId = 0;
    // Empty also when the image could not be read, so its next ROIs fail fast instead of reading
    // the file again.
    cv::Mat pixels;
};

} // namespace

ExtractWorker::ExtractWorker(QObject* parent) : QObject(parent) {}

// Runs on the worker's thread, delivered by the processEvents call in the extraction loop. Setter
// and reader therefore share one thread, and the flag needs no lock.
void ExtractWorker::onCancelExtract()
{
    m_cancel = true;
}

// Gathers the ROIs of the groups named in roi_groups, then cuts, encodes and writes them one by
// one. A ROI that can't be cut is logged and skipped, so a run may end with fewer files than ROIs.
// With no folder there are no ROIs either, and the code falls through to the common end, which
// reports the failure.
void ExtractWorker::onStartExtract(QString imageset_key, QString imagesetName, QStringList roi_groups)
{
    // A cancelled run leaves the flag set, so each run has to clear it first.
    m_cancel = false;
    QStringList results;
    // One safe component, short enough for the suffix to fit the file
    // system's limit.
    const QString suffix = QStringLiteral("_extXXXXXX");
    // A name may have nothing left after cleaning, hence the fallback below. The limit counts
    // bytes, not characters, as a letter outside ASCII takes several bytes in UTF-8. The suffix is
    // plain ASCII, so its size in characters is also its size in bytes.
    QString base = ImportExport::safeFileName(imagesetName);
    if (base.isEmpty())
        base = QStringLiteral("Imageset");
    base = truncatedToUtf8Bytes(base, kMaxFileNameBytes - suffix.size());
    // The folder is noted before it is made, and the note goes with the cuts
    // to the gallery's import: a crash at any moment before that import ends
    // leaves no folder behind.
    ImportExport::ImportCrashScope crashScope;
    ImportScratchFolder folder(crashScope.journal(), QDir::current().absoluteFilePath(base + suffix));
    // The files must outlive this method, because the receiver reads them after it has returned.
    // In exchange the folder has to be removed by hand below when the run is cancelled or yields
    // nothing.
    folder.setAutoRemove(false);
    // Owned here through raw pointers and freed after the loop.
    std::vector<RoiRecord*> rois;
    bool logged = false;
    QString failure;
    int unwritten = 0;
    // Zero while no write has failed; a later failure replaces an earlier one.
    int writeError = 0; // errno of the last write that failed
    // A full disk gets the common write failure text; other reasons are told with the folder's own
    // error string.
    if (!folder.isValid()) {
        qDebug() << "No valid temporary location to store the extracted images!" << folder.errorString();
        const QString where = QStringLiteral("no folder for the results could be made in \"%1\"").arg(QDir::currentPath());
        failure = isDiskFullError(folder.errorCode())
                      ? writeFailureText(QString(), where, folder.errorCode())
                      : QStringLiteral("Extract failed: %1 (%2).").arg(where, folder.errorString());
    } else {
        try {
            // An unknown key gives no record and leaves the groups empty. The run then ends
            // without a reason, and the dialog shows its general failure text.
            std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imageset_key.toStdString()));
            std::vector<RoiGroupRecord*> groups;
            if (imageset)
                groups = selectRoiGroupsOfImageset(imageset->id);
            if (groups.empty()) {
                qDebug() << "No roigroups found for the selected imageset!";
            } else {
                logVerbose(QStringLiteral("Extracting ROIs starts") + imagesetName);
                logged = true;
                for (RoiGroupRecord* g : groups) {
                    // Groups are matched by their exact name, including upper and lower case.
                    if (roi_groups.contains(QString::fromStdString(g->name))) {
                        std::vector<RoiRecord*> of = selectRoisOfRoiGroup(g->id);
                        rois.insert(rois.end(), of.begin(), of.end());
                    }
                    // Each group is freed whether it was chosen or not; only its ROIs are kept.
                    delete g;
                }
                if (rois.empty())
                    qDebug() << "No rois found for the selected roigroup!";
            }
        } catch (const std::exception& e) {
            // An error ends the gathering but not the run: ROIs collected before it are still cut.
            std::cout << e.what() << std::endl;
        }
    }

    // Names already given out in this run, so that equal ROI and image names still lead to
    // separate files.
    QSet<QString> taken;
    DecodedImage decoded;
    const int total = static_cast<int>(rois.size());
    // Counting from 1 lets n serve as the progress value: three ROIs report 1, 2 and 3 of 3.
    for (int n = 1; n <= total; ++n) {
        // Delivers a queued cancel. Without this call the thread would be busy until the last ROI,
        // and the flag could not change during the loop.
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        const RoiRecord& roi = *rois[n - 1];
        // One try for each ROI, so an exception costs this ROI only and the loop goes on.
        try {
            std::unique_ptr<GeometryRecord> shape(selectGeometriesOfRoi(roi.id));
            GeometryHelper::Polygon polygon;
            if (shape)
                polygon.fromWkt(shape->wkt);
            // The image is looked up only for a shape with points; the chain below then logs the
            // first thing that is missing.
            std::unique_ptr<ImageRecord> image(shape && !polygon.points.empty() ? selectImageById(roi.image_id)
                                                                                 : nullptr);
            if (!shape) {
                qDebug() << "ROI geometry can't be found!";
            } else if (polygon.points.empty()) {
                qDebug() << "ROI coordinates can't be found!";
            } else if (!image) {
                qDebug() << "No image found!";
            } else {
                qDebug() << "Extract for image:" << QString::fromStdString(image->name);
                // Only the last image is kept, so this helps when ROIs of one image follow each
                // other. Memory stays at one decoded image.
                if (decoded.imageId != image->id) {
                    decoded.imageId = image->id;
                    QFile file(QString::fromStdString(image->path));
                    // A file that can't be opened counts as empty and skips the decoder. The
                    // matrix below only wraps these bytes without a copy, so they have to live
                    // until the decode is done.
                    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    decoded.pixels = bytes.isEmpty()
                        ? cv::Mat()
                        : imagecodecs::imdecode(cv::Mat(1, bytes.size(), CV_8UC1, const_cast<char*>(bytes.constData())),
                                       cv::IMREAD_COLOR);
                }
                const cv::Mat& pixels = decoded.pixels;
                // The first point is a valid start because an empty polygon was turned away above.
                double minX = polygon.points.front().x, maxX = minX;
                double minY = polygon.points.front().y, maxY = minY;
                for (const GeometryHelper::Point& p : polygon.points) {
                    minX = std::min(minX, p.x);
                    maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y);
                    maxY = std::max(maxY, p.y);
                }
                // Clips the box to the image. A polygon wholly outside turns negative here: with
                // 100 columns and x from 120 to 150, maxX becomes 100 and the width -20, which the
                // check below rejects. An image that failed to load has no rows or columns, and is
                // told apart by its own message first.
                maxY = std::min(maxY, double(pixels.rows));
                maxX = std::min(maxX, double(pixels.cols));
                minY = std::max(minY, 0.0);
                minX = std::max(minX, 0.0);
                // Fractions are cut off: x from 10.6 to 50.2 gives a width of 39 from column 10,
                // so columns 10 to 48 are taken. A box narrower than one pixel becomes 0 and is
                // skipped.
                const int w = int(maxX - minX), h = int(maxY - minY);
                // Both names go into the file name, joined by an underscore: ROI "cell7" of
                // "slide.png" becomes "cell7_slide.jpg". If either is empty after cleaning, the
                // ROI is skipped.
                const QString roiName = ImportExport::safeFileName(QString::fromStdString(roi.name));
                const QString imageName = ImportExport::safeFileName(QString::fromStdString(image->name));
                if (pixels.empty()) {
                    qDebug() << "Image can't be loaded!";
                } else if (w < 1 || h < 1) {
                    qDebug() << "Polygon for extraction can't be build!";
                } else if (roiName.isEmpty() || imageName.isEmpty()) {
                    qDebug() << "ROI name and/or image name can't be found!";
                } else {
                    // The clipping above should already keep the box inside; the intersection
                    // makes sure of it, since OpenCV throws for a region that leaves the matrix.
                    const cv::Rect box = cv::Rect(int(minX), int(minY), w, h) & cv::Rect(0, 0, pixels.cols, pixels.rows);
                    // A view into the decoded image, not a copy. It is only read, so the cached
                    // pixels stay good for the next ROI.
                    const cv::Mat cut = pixels(box);
                    std::vector<uchar> jpeg;
                    if (cut.empty() || !imagecodecs::imencode(".jpg", cut, jpeg)) {
                        qDebug() << "Polygon can't be extracted!";
                    } else {
                        // JPEG bytes under a ".jpg" name; two cuts never share a file.
                        const QString fileName = ImportExport::claimOutputName(
                            taken, shortenedFileNameComponent(roiName + QLatin1Char('_')
                                                                  + ImportExport::withoutExtension(imageName) + ".jpg",
                                                              kMaxFileNameBytes - kNumberBytes));
                        const QString path = QDir(folder.path()).filePath(fileName);
                        // The checked writer keeps the system's reason of a failure.
                        const int error = writeNewFile(
                            path, QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()), int(jpeg.size())));
                        if (error != 0)
                            writeError = error;
                        if (error == 0) {
                            // The ROI key travels with the path, so the receiver can tell which
                            // ROI a file came from.
                            results.append(path + QLatin1Char('|') + QString::fromStdString(roi.key));
                        } else {
                            ++unwritten;
                            qDebug() << "Extracted image could not be written on disk!";
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("Error occured! Reason: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        // Stands outside the try, so skipped and failed ROIs move the bar too and it reaches its
        // end.
        emit signalExtractProgress(1, total, n);
    }
    // Reached after a cancel as well, because the loop is left by break and not by return.
    for (RoiRecord* r : rois)
        delete r;
    if (logged)
        logVerbose(QStringLiteral("Extracting ROIs finished") + imagesetName);
    // Nobody receives the folder in these cases, and its automatic removal is off.
    if (m_cancel || results.isEmpty())
        removeDirectory(folder.path().toStdString());
    // A cancel that arrives after the loop's last check is not seen here, and the run then ends as
    // a normal one.
    if (m_cancel) {
        emit signalExtractCancelled();
        return;
    }
    // Failed writes become the reason only when no cut was written. If 3 of 5 writes fail, the
    // other 2 are still delivered and the failures are only logged.
    if (results.isEmpty() && failure.isEmpty() && unwritten > 0)
        failure = writeFailureText(QStringLiteral("Extract failed"),
                                   QStringLiteral("%1 cut images could not be written in \"%2\"")
                                       .arg(unwritten)
                                       .arg(QDir::currentPath()),
                                   writeError);
    // Must go out before the finished signal, since the dialog reads the stored reason when that
    // one arrives.
    if (results.isEmpty() && !failure.isEmpty())
        emit signalExtractFailed(failure);
    // Done before the paths are announced, because the receiver may start on them from another
    // thread at once.
    if (!results.isEmpty())
        crashScope.handOver();
    // Sent with an empty list too; the dialog needs it to leave its running state.
    emit signalExtractFinished(results);
    emit signalExtractIsDone();
}

// Builds the page and the button row, then starts the worker thread, which waits idle until the
// first extraction.
dialogExtractDataset::dialogExtractDataset(QWidget* parent) : QDialog(parent)
{
    const DatasetDialogFrame frame = buildDatasetDialogFrame(this, 800, QStringLiteral("Extraction"));
    QVBoxLayout* layout = frame.layout;
    m_close = frame.close;
    m_pages = new QStackedWidget(this);
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_components = new oxel_gui::ExtractComponentSelectionStep(this);
    m_pages->addWidget(m_components);
    layout->addWidget(m_pages);
    auto* bottom = new QHBoxLayout();
    m_progress = new oxel_gui::wxProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(525);
    m_progress->hide();
    m_cancel = new oxel_gui::wxButton(this, QStringLiteral("Cancel"));
    m_cancel->setProperty("type", QStringLiteral("transparent_button"));
    m_cancel->setFixedSize(156, 40);
    m_extract = new oxel_gui::wxButtonGreen(QStringLiteral("Extract"), this);
    // Stays disabled until the component page reports a selected group.
    m_extract->setEnabled(false);
    bottom->addWidget(m_progress);
    bottom->addStretch();
    bottom->addSpacing(15);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_extract);
    layout->addLayout(bottom);
    layout->addSpacing(20);

    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_extract, &QPushButton::clicked, this, &dialogExtractDataset::slotAccepted);
    connect(m_components, &oxel_gui::ExtractComponentSelectionStep::anyRoiGroupSelected, this,
            [this](bool selected) { m_extract->setEnabled(selected); }, Qt::DirectConnection);
    // During a run Cancel stops it: nothing of it is imported.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit cancelExtract();
        else
            close();
    });

    // Made without a parent, as Qt refuses to move an object that has one to another thread. The
    // finished signal of the thread deletes it instead.
    m_worker = new ExtractWorker();
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connectJob(this, &dialogExtractDataset::startExtract, m_worker, &ExtractWorker::onStartExtract);
    // Queued, so the flag is set on the worker's thread when its loop next handles events.
    connect(this, &dialogExtractDataset::cancelExtract, m_worker, &ExtractWorker::onCancelExtract,
            Qt::QueuedConnection);
    connect(m_worker, &ExtractWorker::signalExtractIsDone, this, &dialogExtractDataset::signalExtractIsDone,
            Qt::QueuedConnection);
    connect(m_worker, &ExtractWorker::signalExtractProgress, this, &dialogExtractDataset::slotExtractProgress);
    // Only stored here; slotExtractFinished shows it when the run ends.
    connect(m_worker, &ExtractWorker::signalExtractFailed, this, [this](const QString& reason) { m_failure = reason; });
    connect(m_worker, &ExtractWorker::signalExtractFinished, this, &dialogExtractDataset::slotExtractFinished);
    connect(m_worker, &ExtractWorker::signalExtractCancelled, this, [this] {
        // Has to be cleared before close(), or closeEvent would ignore the request.
        m_running = false;
        resetPage();
        emit signalDisplayNotification(QStringLiteral("Extract is canceled!"), false, kNoticeMs, QString());
        close();
    });
    connect(m_worker, QOverload<QString, bool, int, QString>::of(&ExtractWorker::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification));
    m_thread.start(QThread::InheritPriority);
    m_pages->setCurrentIndex(0);
}

// The queued cancel makes a run stop before its next ROI, so the wait stays short. The thread must
// have ended before the member m_thread is destroyed.
dialogExtractDataset::~dialogExtractDataset()
{
    emit cancelExtract();
    m_thread.quit();
    m_thread.wait();
}

// Call this before the user can extract: the key stored here is the one slotAccepted sends to the
// worker.
void dialogExtractDataset::setImagesetKey(std::string key)
{
    m_key = std::move(key);
    m_components->loadImageset(m_key);
}

void dialogExtractDataset::slotAccepted()
{
    const QString name = QString::fromStdString(m_components->imagesetName());
    // The names come as one text: "nuclei|cells" becomes two entries. Empty parts are kept, so a
    // group without a name can still be matched.
    const QStringList groups =
        QString::fromStdString(m_components->checkedGroupNames()).split(QLatin1Char('|'), Qt::KeepEmptyParts);
    m_pages->setCurrentIndex(0);
    m_extract->hide();
    m_progress->show();
    m_extract->setEnabled(false);
    // The cross is locked during the run, while Cancel stays usable and now stops the work instead
    // of closing.
    m_close->setEnabled(false);
    m_running = true;
    emit startExtract(QString::fromStdString(m_key), name, groups);
}

// Sets the range again on each report, as the number of ROIs is known only to the worker.
void dialogExtractDataset::slotExtractProgress(int start, int end, int value)
{
    m_progress->setMinimum(start);
    m_progress->setMaximum(end);
    m_progress->setValue(value);
}

// Ends a run that was not cancelled, with or without results. The running flag goes first so that
// close() works at the end.
void dialogExtractDataset::slotExtractFinished(QStringList filePaths)
{
    m_running = false;
    resetPage();
    // Nothing cut is no success, and there is nothing to import.
    if (!filePaths.isEmpty()) {
        emit signalCreateExtractedImages(filePaths, true, false, 0);
        emit signalDisplayNotification(QStringLiteral("Extract is successful"), false, kNoticeMs, QString());
    } else {
        emit signalDisplayNotification(m_failure.isEmpty() ? QStringLiteral("Extract failed") : m_failure, false,
                                       kNoticeMs, QString());
    }
    // Forgotten once shown, so that a later run without a reason of its own doesn't repeat it.
    m_failure.clear();
    close();
    qDebug() << "Extract Finished!";
}

// Brings the dialog back to its state before a run; used after each end and on closing, so a
// reopened dialog doesn't show an old bar.
void dialogExtractDataset::resetPage()
{
    m_progress->hide();
    m_progress->setValue(0);
    m_extract->show();
    m_extract->setText(QStringLiteral("Extract"));
    m_extract->setEnabled(true);
    m_close->setEnabled(true);
    m_pages->setCurrentIndex(0);
}

// Catches the ways to close that don't go through the disabled cross, such as the window
// manager's. Ignoring the event keeps the dialog up until the worker has answered.
void dialogExtractDataset::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    resetPage();
    QDialog::closeEvent(event);
}

void dialogExtractDataset::keyPressEvent(QKeyEvent* event)
{
    // Escape closes as the close cross does, never while the work runs.
    if (oxel_gui::closeOnEscape(event, m_close))
        return;
    QDialog::keyPressEvent(event);
}

} // namespace oxel_train_gui
