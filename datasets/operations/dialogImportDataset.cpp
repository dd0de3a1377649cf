/*
 * Lets the user pick a dataset format from a list of cards, asks for the files or folder, and runs
 * the matching importer on a thread of its own. The index of the clicked card is kept as the
 * format, and selectFilesAndStartImport sends it with the chosen paths to the worker. The worker
 * creates the importer for that one run, passes its signals on, and reports the end as done or
 * failed. Progress and results come back as signals, while a cancel is called straight from the
 * asking thread under a mutex.
 */
#include "datasets/operations/dialogImportDataset.h"

#include "core/Fonts.h"
#include "core/JobConnect.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/formats/ClsImporter.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "datasets/formats/YoloDarknetImporter.h"
#include "datasets/formats/YoloV3Importer.h"
#include "datasets/formats/YoloV4Importer.h"
#include "datasets/formats/YoloV5Importer.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/FileDialogs.h"

#include <QVariant>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

namespace {

// The texts of one format: title and description stand on its card, the caption on the dialog that
// asks for its files.
struct FormatCard
{
    const char* title;
    const char* description;
    const char* caption;
};

// The position in this table is cast to ImportExport::Format, so the order has to follow that
// enum. An entry moved here alone would start the wrong importer.
const FormatCard kCards[] = {
    {"Label Me", "The native format of LabelMe.", "Import Label Me Dataset"},
    {"Coco", "COCO is a common JSON format used for machine learning.", "Import Coco Dataset"},
    {"YOLO (Darknet)", "The favored annotation format of the Darknet family of models.", "Import Yolo Darknet Dataset"},
    {"YOLOv3", "Version 3 of the YOLO family formats.", "Import Yolo V3 Dataset"},
    {"YOLOv4 (PyTorch)", "A format used with the PyTorch port of YOLO v4.", "Import Yolo V4 PyTorch Dataset"},
    {"YOLOv5 (PyTorch)", "A modified version of YOLO Darknet annotations.", "Import Yolo V5 PyTorch Dataset"},
    {"Classification", "Classification data with images in subfolders.", "Import Classification Dataset"},
};
// Must equal the number of entries in kCards: it bounds the loop that builds the cards and the
// check of the chosen format.
constexpr int kFormats = 7;
constexpr int kErrorMs = 2000;

// These two formats are chosen as JSON files; the others are chosen as one folder.
bool isFileFormat(int format)
{
    return format == ImportExport::LabelMe || format == ImportExport::COCO;
}

// Gives a new importer that the caller owns, or null for a format that is not read from a folder.
// LabelMe and COCO end in the default branch, since onStartImport handles them before.
std::unique_ptr<ImportExport::FolderImporter> folderImporterFor(ImportExport::Format format)
{
    using namespace ImportExport;
    switch (format) {
    case YoloDarknet:
        return std::make_unique<YoloDarknetImporter>();
    case YoloV3:
        return std::make_unique<YoloV3Importer>();
    case YoloV4:
        return std::make_unique<YoloV4Importer>();
    case YoloV5:
        return std::make_unique<YoloV5Importer>();
    case Classification:
        return std::make_unique<ClsImporter>();
    default:
        return nullptr;
    }
}

// Connects the signals every importer has and runs it; the answer and the
// importer's cancel flag.
template <class Importer, class Run>
std::pair<bool, bool> runImporter(ImportWorker* worker, Importer* importer, Run run)
{
    // Signals are tied to signals, so listeners connect once to the worker and don't notice that
    // the importer behind it changes with each run.
    QObject::connect(importer, &Importer::SignalImportProgress, worker, &ImportWorker::SignalImportProgress);
    QObject::connect(importer, &Importer::SignalImportFinished, worker, &ImportWorker::SignalImportFinished);
    QObject::connect(importer, &Importer::signalErrorOccured, worker, &ImportWorker::signalErrorOccured);
    // The function holds a bare pointer to the importer, so it must not stay registered longer
    // than the importer lives.
    worker->setCurrentCancel([importer] { importer->cancelImport(); });
    // Takes the cancel function back when this scope is left, also when run() throws. The importer
    // belongs to the caller and is destroyed only after that.
    struct Clear
    {
        ImportWorker* worker;
        ~Clear() { worker->setCurrentCancel(nullptr); }
    } clear{worker};
    const bool ok = run();
    return {ok, false};
}

} // namespace

ImportWorker::ImportWorker(QObject* parent) : QObject(parent) {}

// Called on the worker's thread, while cancel() comes from another one; the mutex keeps the two
// apart. Null means that no import can be cancelled.
void ImportWorker::setCurrentCancel(std::function<void()> cancel)
{
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    m_cancelCurrent = std::move(cancel);
}

// Meant to be called from any thread. The lock is held during the call itself, so the worker can't
// unregister and destroy the importer halfway through. With no import under way it does nothing.
void ImportWorker::cancel()
{
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    if (m_cancelCurrent)
        m_cancelCurrent();
}

// Runs one import from start to end on the worker's thread. An early return, a false answer and a
// caught exception all end in signalImportIsFailed, so a waiting page gets its end.
void ImportWorker::onStartImport(ImportExport::Format format, QStringList files)
{
    using namespace ImportExport;
    bool ok = false;
    bool cancelled = false;
    try {
        if (format == LabelMe) {
            LabelMeImporter importer;
            // Only the two file importers are connected to this signal; the folder importers
            // report through signalDisplayNotification instead.
            connect(&importer, &LabelMeImporter::SignalFailedImport, this, &ImportWorker::SignalFailedImport);
            ok = runImporter(this, &importer, [&] { return importer.importFiles(files); }).first;
            // Read while the importer still exists, as it goes away with this block.
            cancelled = importer.isCancelled();
        } else if (format == COCO) {
            CocoImporter importer;
            connect(&importer, &CocoImporter::SignalFailedImport, this, &ImportWorker::SignalFailedImport);
            ok = runImporter(this, &importer, [&] { return importer.importFiles(files); }).first;
            cancelled = importer.isCanceled();
        } else {
            // The importer is owned here until the run is over; the raw pointer below only lends
            // it to the template.
            std::unique_ptr<FolderImporter> importer = folderImporterFor(format);
            if (!importer) {
                emit signalImportIsFailed();
                return;
            }
            if (files.isEmpty()) {
                // The progress page waits for an end: say why it came.
                emit signalDisplayNotification(QStringLiteral("Error: Invalid Dataset path"), false, kErrorMs,
                                               QString());
                emit signalErrorOccured(QStringLiteral("Error: Invalid Dataset path"));
                emit signalImportIsFailed();
                return;
            }
            connect(importer.get(), &FolderImporter::signalDisplayNotification, this,
                    QOverload<QString, bool, int, QString>::of(&ImportWorker::signalDisplayNotification));
            FolderImporter* raw = importer.get();
            // A folder import uses the first path only; the empty list was turned away above.
            ok = runImporter(this, raw, [&] { return raw->importFolder(files.first()); }).first;
            cancelled = raw->isCanceled();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        emit signalErrorOccured(QStringLiteral("Import failed"));
        // An exception counts as failure, whatever had been imported before it.
        ok = false;
    }
    // A cancelled import whose importer still answers true is reported as done with false. If the
    // importer answers false, the run counts as failed, cancelled or not.
    if (ok)
        emit signalImportIsDone(!cancelled);
    else
        emit signalImportIsFailed();
}

// Builds the cards in a scroll area, sets the default file chooser and starts the worker thread.
dialogImportDataset::dialogImportDataset(QWidget* parent) : QWidget(parent)
{
    // An argument that crosses threads in a queued signal needs a registered type, and Qt can look
    // it up by its written name. Hence both spellings, with and without the namespace.
    qRegisterMetaType<ImportExport::Format>("Format");
    qRegisterMetaType<ImportExport::Format>("ImportExport::Format");
    loadInterFonts();
    IconRegistry::instance();
    setFixedSize(580, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 10, 30, 10);
    layout->setSpacing(3);

    auto* inner = new QWidget();
    auto* cardsLayout = new QVBoxLayout(inner);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(0);
    for (int f = 0; f < kFormats; ++f) {
        auto* card = new oxel_gui::wxSelectablePushButton(QString::fromLatin1(kCards[f].title),
                                                          QString::fromLatin1(kCards[f].description), inner);
        if (card->image())
            card->image()->hide();
        card->setFixedWidth(500);
        card->setCheckable(true);
        // Qt keeps buttons exclusive among siblings, so all cards need the same parent, and they
        // must be checkable for it to work.
        card->setAutoExclusive(true);
        cardsLayout->addWidget(card);
        m_cards.append(card);
        // The index is captured by value, so each card keeps its own number after the loop has
        // moved on.
        connect(card, &QPushButton::clicked, this, [this, f] {
            m_format = f;
            emit setNextButtonEnabled(true);
        });
        // Sets the format itself before the signal, so a listener that goes on at once finds the
        // right choice.
        connect(card, &oxel_gui::wxSelectablePushButton::doubleClicked, this, [this, f] {
            m_format = f;
            emit setNextButtonEnabled(true);
            emit signalFormatDoubleClicked();
        });
    }
    // Takes up the spare height, so the cards stay together at the top.
    cardsLayout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumSize(20, 20);
    // The scroll area takes ownership of the inner widget, which was created without a parent.
    scroll->setWidget(inner);
    layout->addWidget(scroll);

    // Kept as a function member, so the way of asking can be exchanged. It returns one path for a
    // folder, one or more for files, and an empty list when the user backs out.
    m_chooser = [](QWidget* parent, bool folder, const QString& caption, const QString& filter) {
        if (folder) {
            const QString dir =
                oxel_gui::chooseDirectory(parent, caption, QString());
            return dir.isEmpty() ? QStringList() : QStringList{dir};
        }
        return oxel_gui::chooseOpenFiles(parent, caption, QString(), filter);
    };

    // No parent, as only such an object can be moved to another thread; it is deleted when the
    // thread finishes.
    m_worker = new ImportWorker();
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The import takes the signed-in user with it (its ROIs carry it).
    connectJob(this, &dialogImportDataset::startImport, m_worker, &ImportWorker::onStartImport);
    // On the asking thread: the worker is busy with the import it stops.
    ImportWorker* worker = m_worker;
    connect(this, &dialogImportDataset::signalCancelImport, m_worker, [worker] { worker->cancel(); },
            Qt::DirectConnection);
    // The worker emits on its own thread; queuing brings the answer over to the thread of this
    // widget.
    connect(m_worker, &ImportWorker::signalImportIsDone, this, &dialogImportDataset::signalImportIsDone,
            Qt::QueuedConnection);
    connect(m_worker, &ImportWorker::signalImportIsFailed, this, &dialogImportDataset::signalImportIsFailed,
            Qt::QueuedConnection);
    connect(m_worker, &ImportWorker::SignalImportProgress, this, &dialogImportDataset::slotImportProgress);
    connect(m_worker, &ImportWorker::SignalImportFinished, this, &dialogImportDataset::slotImportFinished);
    connect(m_worker, &ImportWorker::SignalFailedImport, this, &dialogImportDataset::slotImportFailed);
    connect(m_worker, QOverload<QString, bool, int, QString>::of(&ImportWorker::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&dialogImportDataset::signalDisplayNotification));
    connect(m_worker, &ImportWorker::signalErrorOccured, this, &dialogImportDataset::signalErrorOccured);
    m_thread.start(QThread::InheritPriority);
}

dialogImportDataset::~dialogImportDataset()
{
    // An import under way stops at its next item, as the dialog's cancel stops it.
    emit signalCancelImport();
    // The event loop ends only after the running slot has returned, so the wait lasts until the
    // importer has reacted to the cancel. m_thread may not be destroyed before that.
    m_thread.quit();
    m_thread.wait();
}

// For GenAI datasets only the Label Me card stays usable; for others all cards are enabled again.
void dialogImportDataset::setDatasetUsageType(const bool& isGenAI)
{
    m_isGenAI = isGenAI;
    qDebug().noquote() << "dialogImportDataset::setDatasetUsageType  " << isGenAI;
    for (int f = 0; f < m_cards.size(); ++f)
        m_cards.at(f)->setEnabled(!isGenAI || f == ImportExport::LabelMe);
}

// Returns true once an import has been requested, not when it is finished; the outcome arrives
// later by signal. False means that no format was chosen or the user left the dialog, and then
// nothing was started.
bool dialogImportDataset::selectFilesAndStartImport()
{
    if (m_format < 0 || m_format >= kFormats)
        return false;
    const QString caption = QString::fromLatin1(kCards[m_format].caption);
    // Decides both the kind of dialog and the filter, which has a meaning for files only.
    const bool folder = !isFileFormat(m_format);
    const QStringList paths =
        m_chooser(this, folder, caption, folder ? QString() : QStringLiteral("Dataset (*.json)"));
    if (paths.isEmpty())
        return false;
    emit startImport(static_cast<ImportExport::Format>(m_format), paths);
    // The list has at least one path here, thanks to the check above. absolutePath() gives the
    // folder that holds the entry: for "/data/set1" the log shows "/data".
    if (g_settings.is_verbose_mode_on)
        appendLogFile((caption + QStringLiteral(" -- ") + QFileInfo(paths.first()).absolutePath()).toStdString(), 1,
                      kVerboseLogFile);
    return true;
}

// Tells why most cards are disabled, each time the page is shown for a GenAI dataset.
void dialogImportDataset::showEvent(QShowEvent* event)
{
    qDebug().noquote() << "dialogImportDataset::showEvent  " << m_isGenAI;
    if (m_isGenAI)
        emit signalDisplayNotification(QStringLiteral("Some annotation types are not availble for GenAI datasets"),
                                       false, 2000, QString());
    QWidget::showEvent(event);
}

// Accepts Escape without acting on it. Left unaccepted, the key would travel on to the parent
// widget, and a QDialog there would close.
void dialogImportDataset::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Turns the count into a share: 3 of 12 becomes 0.25. An end of zero or less is dropped, which
// also avoids a division by zero.
void dialogImportDataset::slotImportProgress(int /*start*/, int end, int value)
{
    if (end > 0)
        emit importProgress(float(value) / float(end));
}

// Only writes to the verbose log; the result itself reaches listeners through signalImportIsDone.
void dialogImportDataset::slotImportFinished()
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile("import finished", 1, kVerboseLogFile);
}

// Likewise only logs. The page learns of the failure from signalImportIsFailed, which the worker
// sends at the end of the run.
void dialogImportDataset::slotImportFailed()
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile("import failed", 1, kVerboseLogFile);
}

} // namespace oxel_train_gui
