/*
 * Crops, turns, shrinks and recolours the images of one imageset on a worker thread and hands the
 * new files to whoever imports them. The dialog checks the six fields and emits startCrop;
 * CropWorker reads the image rows, writes each result with an XML file of its ROIs into a scratch
 * folder and signals the list of paths back. Cancelling is a queued signal, which the worker
 * receives between two images. m_running guards the dialog during a run: it has to be cleared
 * before close() can take effect.
 */
#include "datasets/operations/dialogCropDataset.h"
#include "core/ImageCodecs.h"

#include "core/DiskWrites.h"
#include "core/Fonts.h"
#include "core/JobConnect.h"
#include "core/SafePaths.h"
#include "datasets/operations/DatasetDialogFrame.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "datasets/operations/CropGeometry.h"
#include "gallery/ImagesetXmlOP.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/SessionFolders.h"
#include "storage/ImportJournal.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"
#include "widgets/DialogKeys.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QVBoxLayout>
#include <QVariant>

#include <opencv2/imgcodecs.hpp>

#include <iostream>
#include <map>
#include <memory>

namespace oxel_train_gui {

namespace {

constexpr int kNoticeMs = 2000;
// ".xml" of a result's ROI file and "_" with a number of up to seven digits.
constexpr int kXmlAndNumberBytes = 12;

// The select functions used here return vectors of owned pointers; clearing the vector afterwards
// leaves no dangling ones behind.
template <class T>
void freeAll(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

// The ROI maps of one image after the transform; ROIs of hidden components,
// without geometry or state, or dropped by the transform are left out.
QList<oxel_gui::RoiMap> transformedRois(int imageId, const CropGeometry& geometry, int rotation,
                                        std::map<int, std::unique_ptr<RoiGroupRecord>>& groups)
{
    QList<oxel_gui::RoiMap> maps;
    std::vector<RoiRecord*> rois = selectRoisOfImage(imageId);
    for (RoiRecord* roi : rois) {
        // The map belongs to the caller and lasts for the whole run, so each group is read from
        // the database once. A group that is not found is kept as null and is not looked up again
        // either.
        auto found = groups.find(roi->roi_group_id);
        if (found == groups.end())
            found = groups.emplace(roi->roi_group_id, std::unique_ptr<RoiGroupRecord>(selectRoiGroupById(roi->roi_group_id)))
                        .first;
        const RoiGroupRecord* group = found->second.get();
        if (!group || group->hide)
            continue;
        std::unique_ptr<GeometryRecord> shape(selectGeometriesOfRoi(roi->id));
        std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
        // A ROI without a state link gives a null state here and is skipped below, just like one
        // without a shape.
        std::unique_ptr<StateRecord> state(link ? selectStateById(link->state_id) : nullptr);
        if (!shape || !state)
            continue;
        QString wkt = QString::fromStdString(shape->wkt);
        // Brings the stored text to the compact form without blanks: "POLYGON ((1 2, 3 4))"
        // becomes "POLYGON((1 2,3 4))" before it is parsed.
        wkt.replace(QStringLiteral("POLYGON ("), QStringLiteral("POLYGON(")).replace(QStringLiteral(", "), QStringLiteral(","));
        const std::optional<QList<QPointF>> points =
            geometry.transformRoi(oxel_gui::ImagesetXmlOP::parsePolygonWkt(wkt));
        if (!points)
            continue;
        QString geo = CropGeometry::polygonWkt(*points);
        if (shape->type == "rect")
            geo = canonicalRectangleWkt(geo);
        oxel_gui::RoiMap map;
        map.insert(QStringLiteral("groupName"), QString::fromStdString(group->name));
        map.insert(QStringLiteral("stateName"), QString::fromStdString(state->name));
        map.insert(QStringLiteral("type"), QString::fromStdString(shape->type));
        map.insert(QStringLiteral("geo"), geo);
        map.insert(QStringLiteral("color"), QString::fromStdString(state->state_color));
        // This is the turn of the current run in degrees, the same for each ROI, and not a value
        // read from the ROI.
        map.insert(QStringLiteral("rotation"), QString::number(rotation));
        map.insert(QStringLiteral("is_locked"), QString::number(roi->is_locked ? 1 : 0));
        map.insert(QStringLiteral("is_whole_image_roi"), QString::number(roi->is_whole_image_roi ? 1 : 0));
        maps.append(map);
    }
    freeAll(rois);
    return maps;
}

} // namespace

CropWorker::CropWorker(QObject* parent) : QObject(parent) {}

// Called through a queued connection, so it runs on the worker's own thread, inside the
// processEvents call of the loop in onStartCrop. The loop then sees the flag before it begins the
// next image.
void CropWorker::onCancelCrop()
{
    m_cancel = true;
}

// A run ends with signalCropFinished, whose list may be empty, or with signalCropCancelled.
// signalCropFailed only carries the reason and is followed by signalCropFinished, which is what
// brings the dialog back to rest.
void CropWorker::onStartCrop(QString imageset_key, QString imagesetName, int crop_top_px, int crop_bottom_px,
                             int crop_left_px, int crop_right_px, int rotation_ratio, int resize_ratio, bool invertImg,
                             bool grayScaleImg)
{
    // A cancel that arrives during the last image is delivered only after the run is over and
    // leaves the flag set; without this line it would stop the next run at once.
    m_cancel = false;
    QStringList results;
    // The imageset name is only a part of the folder's name: one safe
    // component, short enough for the suffix to fit the file system's limit.
    const QString suffix = QStringLiteral("_processedXXXXXX");
    QString base = ImportExport::safeFileName(imagesetName);
    if (base.isEmpty())
        base = QStringLiteral("Imageset");
    // The limit counts UTF-8 bytes, not characters. The suffix is plain ASCII, so its 16
    // characters are also the 16 bytes kept free for it.
    base = truncatedToUtf8Bytes(base, kMaxFileNameBytes - suffix.size());
    // The folder is noted before it is made, and the note goes with the
    // results to the gallery's import: a crash at any moment before that
    // import ends leaves no folder behind.
    ImportExport::ImportCrashScope crashScope;
    ImportScratchFolder folder(crashScope.journal(), QDir::current().absoluteFilePath(base + suffix));
    // The files have to outlive this method, because they are imported after it returns. The
    // branches that leave no results therefore remove the folder themselves.
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        qDebug() << "No valid temporary location to store the cropped images!" << folder.errorString();
        const QString where = QStringLiteral("no folder for the results could be made in \"%1\"").arg(QDir::currentPath());
        emit signalCropFailed(isDiskFullError(folder.errorCode())
                                  ? writeFailureText(QString(), where, folder.errorCode())
                                  : QStringLiteral("Process failed: %1 (%2).").arg(where, folder.errorString()));
        emit signalCropFinished(results);
        return;
    }
    // Filled by position: the order has to match the fields of CropParameters, and a swap of two
    // margins would still compile.
    const CropParameters p{crop_top_px,   crop_bottom_px, crop_left_px, crop_right_px,
                           rotation_ratio, resize_ratio,  invertImg,    grayScaleImg};
    std::vector<ImageRecord*> images;
    // A database error or an unknown key leaves the list empty; the loop then does nothing and the
    // run ends with an empty result.
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imageset_key.toStdString()));
        if (imageset)
            images = selectImagesOfImageset(imageset->id);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    oxel_gui::ImagesetXmlOP xml;
    // Both of these live across the loop: the names already used have to be known to all later
    // images, and the groups are shared by their ROIs.
    QSet<QString> taken;
    std::map<int, std::unique_ptr<RoiGroupRecord>> groups;
    const int total = static_cast<int>(images.size());
    int unwritten = 0;
    int writeError = 0; // errno of the last write that failed
    for (int i = 0; i < total; ++i) {
        // Lets the queued cancel signal in. Without this call the flag could not change before the
        // loop is through.
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        const ImageRecord& image = *images[i];
        const QString name = ImportExport::safeFileName(QString::fromStdString(image.name));
        // An unusable name is treated like a file that cannot be read: the empty image has the
        // size 0 x 0, gets no geometry and is skipped. Loading in colour gives three channels,
        // which the grayscale step relies on.
        const cv::Mat source = name.isEmpty() ? cv::Mat() : imagecodecs::imread(image.path, cv::IMREAD_COLOR);
        // Worked out per image, because the sizes may differ. Margins of 60 left and 50 right suit
        // an image 200 pixels wide, but leave -10 pixels of one 100 wide, which is then skipped
        // without counting as unwritten.
        const std::optional<CropGeometry> geometry = CropGeometry::of(source.cols, source.rows, p);
        if (geometry) {
            // Two images of one name get distinct files, each with its own XML;
            // the name leaves room for the ".xml" and a number that keeps it unique.
            const QString fileName = ImportExport::claimOutputName(
                taken, shortenedFileNameComponent(QStringLiteral("p_") + name, kMaxFileNameBytes - kXmlAndNumberBytes));
            const QString path = QDir(folder.path()).filePath(fileName);
            bool written = false;
            try {
                // Encoded here and written by the checked writer, so that a
                // failed write keeps the system's reason.
                std::vector<uchar> bytes;
                // The suffix of the new name picks the encoder, so "p_a.png" is encoded as ".png".
                if (imagecodecs::imencode(QFileInfo(fileName).suffix().prepend(QLatin1Char('.')).toStdString(),
                                 geometry->transformImage(source), bytes)) {
                    // fromRawData does not copy, so bytes has to stay alive and unchanged until
                    // the write returns.
                    const int error = writeNewFile(
                        path, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
                    written = error == 0;
                    if (error != 0)
                        writeError = error;
                }
            } catch (const cv::Exception& e) {
                // The image then counts as unwritten, but writeError keeps its value, since no
                // system call failed.
                std::cout << e.what() << std::endl;
            }
            if (written) {
                results.append(path);
            } else {
                ++unwritten;
                qDebug() << "Extracted image could not be written on disk!";
            }
            // The ROIs go through the same geometry as the pixels, so their coordinates fit the
            // new image and not the old one.
            xml.writeRoisXml(path, fileName, transformedRois(image.id, *geometry, rotation_ratio, groups));
        }
        // Also sent for skipped images. The value is the index, so four images report 0 to 3 out
        // of 4.
        emit signalCropProgress(0, total, i);
    }
    freeAll(images);
    // A cancelled run throws away what it has finished so far, and no result list is sent.
    if (m_cancel) {
        removeDirectory(folder.path().toStdString());
        emit signalCropCancelled();
        return;
    }
    if (results.isEmpty())
        removeDirectory(folder.path().toStdString());
    // Reported only when nothing at all was written. If 7 of 10 images succeed, the run counts as
    // finished with 7 paths. If every image was skipped, no reason is sent and the dialog uses its
    // own text.
    if (results.isEmpty() && unwritten > 0)
        emit signalCropFailed(writeFailureText(QStringLiteral("Process failed"),
                                               QStringLiteral("%1 processed images could not be written in \"%2\"")
                                                   .arg(unwritten)
                                                   .arg(QDir::currentPath()),
                                               writeError));
    // Done before the signal, so that the note is passed on by the time a receiver can start the
    // import.
    if (!results.isEmpty())
        crashScope.handOver();
    emit signalCropFinished(results);
}

namespace {

const char* const kLabelStyle =
    "height:18px;font-family:'Inter';font-style:normal;font-weight:500;font-size:15px;line-height:18px;color:#E0E0E0;";
const char* const kFieldStyle =
    "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;line-height:18px;"
    "height:48px;background:#222529;border-radius:4px;";

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QString::fromLatin1(kLabelStyle));
    return l;
}

} // namespace

dialogCropDataset::dialogCropDataset(QWidget* parent) : QDialog(parent)
{
    const DatasetDialogFrame frame = buildDatasetDialogFrame(this, 550, QStringLiteral("Process Images"));
    QVBoxLayout* layout = frame.layout;
    m_close = frame.close;

    // The index order used throughout the class is top, bottom, left, right, rotation, size. It
    // differs from the order on screen, where top stands beside left.
    const char* const placeholders[6] = {"Range 0 : 10000", "Range 0 : 10000", "Range 0 : 10000",
                                         "Range 0 : 10000", "Range -360 : 360", "Range 10 : 100"};
    // These patterns only limit what can be typed. Unfinished text such as "1" for the size may
    // stand in the field, so inputsValid tests the numbers again before Process is enabled.
    const QRegularExpression margin(QStringLiteral("^(0|[1-9][0-9]{0,3}|10000)$"));
    // The alternatives cover 360, 300 to 359 and 0 to 299, each with an optional minus sign.
    const QRegularExpression turn(QStringLiteral("^(-?(360|3[0-5][0-9]|[1-2]?[0-9]?[0-9]))$"));
    const QRegularExpression size(QStringLiteral("^(10|[1-9][0-9]|100)$"));
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setPlaceholderText(QString::fromLatin1(placeholders[i]));
        m_fields[i]->setStyleSheet(QString::fromLatin1(kFieldStyle));
        m_fields[i]->setTextMargins(16, 12, 16, 12);
        m_fields[i]->setContextMenuPolicy(Qt::NoContextMenu);
        m_fields[i]->setValidator(
            new QRegularExpressionValidator(i < 4 ? margin : i == 4 ? turn : size, m_fields[i]));
        if (i < 4)
            m_fields[i]->setFixedWidth(200);
        connect(m_fields[i], &QLineEdit::textChanged, this, &dialogCropDataset::leInputValidator);
    }
    // Not attached to a field: inputsValid calls them directly, one for the four margins, one for
    // the turn and one for the size.
    m_ranges[0] = new QIntValidator(0, 10000, this);
    m_ranges[1] = new QIntValidator(-360, 360, this);
    m_ranges[2] = new QIntValidator(10, 100, this);

    layout->addWidget(label(QStringLiteral("Crop (px)"), this));
    auto pair = [&](const QString& a, QLineEdit* fa, const QString& b, QLineEdit* fb) {
        auto* row = new QHBoxLayout();
        row->addWidget(label(a, this));
        row->addWidget(fa);
        row->addSpacing(10);
        row->addWidget(label(b, this));
        row->addWidget(fb);
        layout->addLayout(row);
    };
    pair(QStringLiteral("Top       "), m_fields[0], QStringLiteral("Left  "), m_fields[2]);
    pair(QStringLiteral("Bottom "), m_fields[1], QStringLiteral("Right "), m_fields[3]);
    layout->addSpacing(20);
    layout->addWidget(label(QStringLiteral("Rotation (Degree)"), this));
    layout->addWidget(m_fields[4]);
    layout->addSpacing(20);
    layout->addWidget(label(QStringLiteral("Downsize to (%)"), this));
    layout->addWidget(m_fields[5]);
    layout->addSpacing(20);

    auto* boxes = new QHBoxLayout();
    m_gray = new oxel_gui::wxCheckBox(this, QStringLiteral("Convert to Grayscale"));
    m_invert = new oxel_gui::wxCheckBox(this, QStringLiteral("Invert Image"));
    for (oxel_gui::wxCheckBox* box : {m_gray, m_invert}) {
        box->setFont(QFont(QStringLiteral("Inter"), 10));
        box->setMinimumHeight(30);
        boxes->addWidget(box);
        // clicked is sent for the user's clicks but not for setChecked, so code that sets the
        // boxes has to update the buttons itself.
        connect(box, &QAbstractButton::clicked, this, [this] { updateButtons(); });
    }
    boxes->addStretch();
    layout->addLayout(boxes);
    layout->addSpacing(10);

    auto* bottom = new QHBoxLayout();
    m_progress = new oxel_gui::wxProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(525);
    m_progress->hide();
    m_defaults = new oxel_gui::wxButtonGreen(QStringLiteral("Load defaults"), this);
    m_defaults->setStyleSheet(QStringLiteral(
        "QPushButton{background:rgba(98, 199, 97, 0.15);color:rgba(98, 199, 97, 1);border:none;padding:10px;}"
        "QPushButton:disabled{background:#222529;color:#101317;}"));
    m_process = new oxel_gui::wxButtonGreen(QStringLiteral("Process"), this);
    m_process->setEnabled(false);
    m_cancel = new oxel_gui::wxButton(this, QStringLiteral("Cancel"));
    m_cancel->setProperty("type", QStringLiteral("transparent_button"));
    m_cancel->setFixedSize(156, 40);
    // The bar shares its row with the buttons; slotAccepted hides two of them to make room for it.
    bottom->addWidget(m_progress);
    bottom->addStretch();
    bottom->addSpacing(15);
    bottom->addWidget(m_defaults);
    bottom->addSpacing(3);
    bottom->addWidget(m_process);
    bottom->addSpacing(3);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);
    layout->addSpacing(20);

    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_process, &QPushButton::clicked, this, &dialogCropDataset::slotAccepted);
    // During a run Cancel stops it: nothing of it is imported.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit cancelCrop();
        else
            close();
    });
    connect(m_defaults, &QPushButton::clicked, this, &dialogCropDataset::loadDefaults);

    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new CropWorker();
    m_worker->moveToThread(&m_thread);
    // The worker is deleted as its thread ends, so the destructor of the dialog does not delete
    // it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connectJob(this, &dialogCropDataset::startCrop, m_worker, &CropWorker::onStartCrop);
    connect(this, &dialogCropDataset::cancelCrop, m_worker, &CropWorker::onCancelCrop, Qt::QueuedConnection);
    connect(m_worker, &CropWorker::signalCropIsDone, this, &dialogCropDataset::signalCropIsDone, Qt::QueuedConnection);
    // The worker lives on another thread, so these signals are queued and handled on the dialog's
    // thread, where widgets may be touched.
    connect(m_worker, &CropWorker::signalCropProgress, this, &dialogCropDataset::slotCropProgress);
    // Sent before signalCropFinished and delivered in that order, so the reason is in place when
    // slotCropFinished looks for it.
    connect(m_worker, &CropWorker::signalCropFailed, this, [this](const QString& reason) { m_failure = reason; });
    connect(m_worker, &CropWorker::signalCropFinished, this, &dialogCropDataset::slotCropFinished);
    connect(m_worker, &CropWorker::signalCropCancelled, this, [this] {
        // Has to come before close(), which closeEvent refuses while a run is marked as going on.
        m_running = false;
        resetPage();
        emit signalDisplayNotification(QStringLiteral("Process is canceled!"), false, kNoticeMs, QString());
        close();
    });
    connect(m_worker, QOverload<QString, bool, int, QString>::of(&CropWorker::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification));
    m_thread.start(QThread::InheritPriority);
    // Comes last, because setting the texts fires leInputValidator, which needs the buttons, the
    // boxes and the range validators to exist.
    loadDefaults();
}

// The cancel makes a running loop stop after its current image; quit then ends the event loop, and
// wait holds the destructor until the thread is done. Destroying a QThread that still runs would
// abort the program, and without the cancel the wait would last for all remaining images.
dialogCropDataset::~dialogCropDataset()
{
    emit cancelCrop();
    m_thread.quit();
    m_thread.wait();
}

bool dialogCropDataset::inputsValid() const
{
    for (int i = 0; i < 6; ++i) {
        // A copy, because validate takes its text by non-const reference.
        QString text = m_fields[i]->text();
        int pos = 0;
        QIntValidator* range = m_ranges[i < 4 ? 0 : i == 4 ? 1 : 2];
        // Intermediate is not enough: a lone "-" for the turn or "5" for the size is a possible
        // start of a number, but not yet one in range.
        if (text.isEmpty() || range->validate(text, pos) != QValidator::Acceptable)
            return false;
    }
    return true;
}

bool dialogCropDataset::inputsAreDefaults() const
{
    // Invalid input does not count as default, so "Load defaults" stays available as the way back.
    if (!inputsValid())
        return false;
    for (int i = 0; i < 5; ++i)
        if (m_fields[i]->text().toInt() != 0)
            return false;
    return m_fields[5]->text().toInt() == 100 && !m_gray->isChecked() && !m_invert->isChecked();
}

void dialogCropDataset::updateButtons()
{
    m_defaults->setEnabled(!inputsAreDefaults());
    // Process depends on valid input alone, so a run with the default values is possible too; it
    // leaves the pixels as they were decoded.
    m_process->setEnabled(inputsValid());
}

void dialogCropDataset::leInputValidator(QString)
{
    updateButtons();
}

void dialogCropDataset::loadDefaults()
{
    m_defaults->setEnabled(false);
    for (int i = 0; i < 5; ++i)
        m_fields[i]->setText(QStringLiteral("0"));
    m_fields[5]->setText(QStringLiteral("100"));
    m_gray->setChecked(false);
    m_invert->setChecked(false);
    // The texts have already triggered updates on half-set fields, and setChecked triggers none,
    // so the final state has to be evaluated once more.
    updateButtons();
}

// Switches the page to its running state and then starts the worker. Cancel stays enabled, since
// the close button is disabled and closeEvent refuses to close until the run ends.
void dialogCropDataset::slotAccepted()
{
    m_process->hide();
    m_defaults->hide();
    m_progress->show();
    m_process->setEnabled(false);
    m_close->setEnabled(false);
    m_running = true;
    // The order follows onStartCrop: four margins, turn, size, then invert before grayscale, the
    // reverse of the boxes on screen.
    emit startCrop(QString::fromStdString(m_key), QString::fromStdString(m_name), m_fields[0]->text().toInt(),
                   m_fields[1]->text().toInt(), m_fields[2]->text().toInt(), m_fields[3]->text().toInt(),
                   m_fields[4]->text().toInt(), m_fields[5]->text().toInt(), m_invert->isChecked(),
                   m_gray->isChecked());
}

void dialogCropDataset::slotCropProgress(int start, int end, int value)
{
    m_progress->setMinimum(start);
    m_progress->setMaximum(end);
    m_progress->setValue(value);
}

void dialogCropDataset::slotCropFinished(QStringList filePaths)
{
    // Cleared first, or close() below would be ignored. The signals go out after the dialog has
    // closed.
    m_running = false;
    resetPage();
    close();
    if (!filePaths.isEmpty()) {
        emit signalCreateCroppedImages(filePaths, false, true, m_usage == 3 ? 0 : m_usage);
        emit signalDisplayNotification(QStringLiteral("Process is successful"), false, kNoticeMs, QString());
    } else {
        // No reason from the worker means that no write was attempted without success, for example
        // because the margins left no pixel of any image.
        const QString reason = m_failure.isEmpty() ? QStringLiteral("Process failed. Check the input parameters.")
                                                   : m_failure;
        emit signalDisplayNotification(reason, false, kNoticeMs, QString());
    }
    // Otherwise a later run that ends without a reason of its own would show this one.
    m_failure.clear();
}

// Returns the page to its idle state after a run and on each accepted close. The "Load defaults"
// button is left out here; showEvent brings it back.
void dialogCropDataset::resetPage()
{
    m_progress->hide();
    m_progress->setValue(0);
    m_process->show();
    m_process->setText(QStringLiteral("Process"));
    m_process->setEnabled(inputsValid());
    m_close->setEnabled(true);
}

void dialogCropDataset::showEvent(QShowEvent* event)
{
    // slotAccepted hid it for the last run, and the same dialog object can be shown again.
    m_defaults->show();
    QDialog::showEvent(event);
}

void dialogCropDataset::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // A run ends through its result or Cancel, never by closing.
        event->ignore();
        return;
    }
    resetPage();
    QDialog::closeEvent(event);
}

// Taken before QDialog sees the key, because its own handling of Escape rejects the dialog without
// regard to the close button, which is disabled during a run.
void dialogCropDataset::keyPressEvent(QKeyEvent* event)
{
    // Escape closes as the close cross does, never while the work runs.
    if (oxel_gui::closeOnEscape(event, m_close))
        return;
    QDialog::keyPressEvent(event);
}

} // namespace oxel_train_gui
