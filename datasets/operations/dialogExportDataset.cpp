/*
 * Walks the user through a three-page export dialog and runs the export on a second thread, so the
 * window stays responsive. The action button drives the pages: format, then components, then a
 * warning for the YOLO formats, then a folder chooser. The chosen settings cross to the worker in
 * a queued signal, and the worker builds one exporter per request. Progress and one of three
 * outcomes come back as signals, and each outcome ends in endExport, which resets and closes the
 * dialog. The m_exporting flag marks a run in progress: it turns the Previous button into Cancel
 * and keeps the dialog from closing.
 */
#include "datasets/operations/dialogExportDataset.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/operations/DatasetDialogFrame.h"
#include "datasets/formats/ExporterFactory.h"
#include "gallery/ComponentSelectionSteps.h"
#include "storage/ImagesetRows.h"
#include "widgets/DialogKeys.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/FileDialogs.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

namespace {

// Texts of one format: title and description appear on its card, caption heads the folder chooser,
// and logText starts the verbose log line of a run.
struct FormatRow
{
    const char* title;
    const char* description;
    const char* caption;
    const char* logText;
};
// Indexed both by card position and by ImportExport::Format, so the rows must stay in the enum's
// order. Clicking the third card sets m_format to 2, which picks the caption "Export Yolo Darknet
// Dataset" here and is later cast to the enum value handed to the worker.
const FormatRow kFormats[] = {
    {"Label Me", "The native format of LabelMe.", "Export LabelMe Dataset", "Exporting starts - labelMe "},
    {"Coco", "COCO is a common JSON format used for machine learning.", "Export Coco Dataset",
     "Exporting starts - COCO "},
    {"YOLO (Darknet)", "The favored annotation format of the Darknet family of models.", "Export Yolo Darknet Dataset",
     "Exporting starts - Yolo_Darknet "},
    {"YOLOv3", "Version 3 of the YOLO family formats", "Export Yolo V3 Dataset", "Exporting starts - Yolo_V3 "},
    {"YOLOv4 (PyTorch)", "A format used with the PyTorch port of YOLO v4.", "Export Yolo V4 PyTorch Dataset",
     "Exporting starts - Yolo_V4 "},
    {"YOLOv5 (PyTorch)", "A modified version of YOLO Darknet annotations.", "Export Yolo V5 PyTorch Dataset",
     "Exporting starts - Yolo_V5 "},
};
// Must match the number of rows in kFormats: it bounds the card loop, sizes the picture array and
// limits the m_format check in slotAccepted.
constexpr int kFormatCount = 6;
constexpr int kNoticeMs = 2000;


void logVerbose(const QString& line)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(line.toStdString(), 1, kVerboseLogFile);
}

} // namespace

ExportWorker::ExportWorker(QObject* parent) : QObject(parent) {}

// Runs in the worker's thread and returns only when the export has ended. It sends exactly one of
// cancelled, finished or failed; a format without an exporter counts as failed, because ok stays
// false.
void ExportWorker::onStartExport(ImportExport::Format format, QString imageset_key, QStringList roi_groups,
                                 QString pathDataset, bool exportImages)
{
    std::unique_ptr<ImportExport::DatasetExporter> exporter = ImportExport::makeDatasetExporter(format);
    bool ok = false;
    bool cancelled = false;
    if (exporter) {
        // The exporter is created in this thread and dies when this function returns, which also
        // drops both connections. A cancel request therefore reaches only the run in progress and
        // cannot carry over to the next one.
        connect(exporter.get(), &ImportExport::DatasetExporter::SignalExportProgress, this,
                &ExportWorker::SignalExportProgress);
        connect(this, &ExportWorker::cancelRequested, exporter.get(), &ImportExport::DatasetExporter::cancelExport);
        logVerbose(QString::fromLatin1(kFormats[format].logText) + imageset_key + QLatin1Char(' ') + pathDataset);
        // An exception must not leave a slot, since Qt's event loop does not support that. Caught
        // here, it becomes an ordinary failed export and the dialog still gets its end signal.
        try {
            ok = exporter->exportDataset(imageset_key.toStdString(), roi_groups, pathDataset.toStdString(),
                                         exportImages);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
            ok = false;
        }
        cancelled = exporter->isExportCancelled();
    }
    // Cancellation is tested first, so a stopped run is reported as cancelled whether the exporter
    // answered true, answered false or threw.
    if (cancelled)
        emit signalExportCancelled();
    else if (ok)
        emit SignalExportFinished();
    else
        emit signalExportFailed();
    // Sent after the outcome signal and for every outcome, so signalExportIsDone means that the
    // run is over, not that it succeeded.
    if (!pathDataset.isEmpty()) {
        logVerbose(QStringLiteral("Export Done ") + imageset_key + QLatin1Char(' ') + pathDataset);
        emit signalExportIsDone();
    }
}

dialogExportDataset::dialogExportDataset(QWidget* parent) : QDialog(parent)
{
    IconRegistry* icons = IconRegistry::instance();
    // The queued startExport signal stores a copy of its Format argument for the other thread,
    // which needs the type known to Qt's meta-type system. Both spellings are registered so that a
    // lookup by either name works.
    qRegisterMetaType<ImportExport::Format>("Format");
    qRegisterMetaType<ImportExport::Format>("ImportExport::Format");
    const DatasetDialogFrame frame = buildDatasetDialogFrame(this, 800, QStringLiteral("Select Format"));
    QVBoxLayout* layout = frame.layout;
    frame.title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_close = frame.close;
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);

    m_pages = new QStackedWidget(this);
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cards scroll where the screen is lower than the dialog (1366 x 768).
    auto* formatScroll = new QScrollArea();
    formatScroll->setWidgetResizable(true);
    formatScroll->setFrameShape(QFrame::NoFrame);
    formatScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* formatPage = new QWidget();
    auto* formatLayout = new QVBoxLayout(formatPage);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->setSpacing(3);
    // Parallel to kFormats: entry f is the picture of row f, and the four YOLO rows share one.
    const QPixmap* pictures[kFormatCount] = {icons->iconLabelmePixmap(), icons->iconCocoPixmap(),
                                             icons->iconYoloPixmap(),    icons->iconYoloPixmap(),
                                             icons->iconYoloPixmap(),    icons->iconYoloPixmap()};
    for (int f = 0; f < kFormatCount; ++f) {
        auto* button = new oxel_gui::wxSelectablePushButton(*pictures[f], QString::fromLatin1(kFormats[f].title),
                                                            QString::fromLatin1(kFormats[f].description), formatPage,
                                                            true);
        if (button->infoImage())
            button->infoImage()->hide();
        // As wide as the page leaves (beside a scroll bar), at most its own
        // 533 px, rather than cut at its right.
        button->setMinimumWidth(0);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // Space picks a card; Return on it goes on with the default button.
        button->setAutoDefault(false);
        formatLayout->addWidget(button);
        m_buttons.append(button);
        // Captures f by value, so each card keeps its own index. m_action does not exist yet at
        // this point, but the lambda reads it only on a click, after the constructor has created
        // the button.
        auto choose = [this, f] {
            if (!m_action->isEnabled())
                m_action->setEnabled(true);
            m_format = f;
        };
        connect(button, &QPushButton::clicked, this, choose);
        connect(button, &oxel_gui::wxSelectablePushButton::doubleClicked, this, choose);
    }
    formatLayout->addStretch();
    formatScroll->setWidget(formatPage);
    // QScrollArea::setWidget switches the page's background filling on, so both calls have to
    // follow it for the dialog's own background to show through.
    formatScroll->viewport()->setAutoFillBackground(false);
    formatPage->setAutoFillBackground(false);
    m_components = new oxel_gui::ExportComponentSelectionStep(this);
    auto* warningPage = new QWidget();
    auto* warningLayout = new QVBoxLayout(warningPage);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(3);
    auto* warning = new QLabel(
        QStringLiteral("Warning: Yolo formats only support rectangular shapes. You are trying to export ROI groups "
                       "that contain polygon shapes. All of these polygon shapes will be exported as rectangular. "
                       "Do you want to continue?  "),
        warningPage);
    warning->setWordWrap(true);
    warning->setMinimumHeight(85);
    warning->setProperty("type", QStringLiteral("select_format"));
    // Body text, not the size of the dialog's title above it.
    warning->setFont(QFont(QStringLiteral("Inter"), 12, QFont::Normal));
    warningLayout->addWidget(warning);
    warningLayout->addStretch();
    // The order fixes the page numbers used throughout: 0 formats, 1 components, 2 warning. The
    // titles array below and the index tests in slotAccepted and onPreviousButtonClicked depend on
    // it.
    m_pages->addWidget(formatScroll);
    m_pages->addWidget(m_components);
    m_pages->addWidget(warningPage);
    layout->addWidget(m_pages);

    auto* bottom = new QHBoxLayout();
    m_progress = new oxel_gui::wxProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(525);
    m_progress->hide();
    m_previous = new oxel_gui::wxButton(this, QStringLiteral("Previous"));
    m_previous->setProperty("type", QStringLiteral("transparent_button"));
    m_previous->setFixedSize(156, 40);
    m_previous->setEnabled(false);
    m_action = new oxel_gui::wxButtonGreen(QStringLiteral("Next"), this);
    m_action->setEnabled(false);
    // Return goes on (Next, Export) unless another button has the focus.
    m_action->setDefault(true);
    bottom->addWidget(m_progress);
    bottom->addStretch();
    bottom->addSpacing(15);
    bottom->addWidget(m_previous);
    bottom->addWidget(m_action);
    layout->addLayout(bottom);
    layout->addSpacing(20);

    // Connected only after the pages are added, because adding the first page already changes the
    // current index.
    connect(m_pages, &QStackedWidget::currentChanged, this, &dialogExportDataset::setPreviousButtonEnable);
    // The title says what the page asks for.
    QLabel* title = frame.title;
    connect(m_pages, &QStackedWidget::currentChanged, this, [title](int index) {
        static const char* const titles[] = {"Select Format", "Select Annotation Sets", "Polygons Become Rectangles"};
        if (index >= 0 && index < 3)
            title->setText(QString::fromLatin1(titles[index]));
    });
    // On the component page the action button follows the selection: with no ROI group ticked
    // there is nothing to export.
    connect(m_components, &oxel_gui::ExportComponentSelectionStep::anyRoiGroupSelected, m_action,
            &QWidget::setEnabled);
    connect(m_action, &QPushButton::clicked, this, &dialogExportDataset::slotAccepted);
    connect(m_previous, &QPushButton::clicked, this, &dialogExportDataset::onPreviousButtonClicked);

    // Default chooser, which setFolderChooser can replace. An empty result means cancelled, and
    // slotAccepted then stays on its page.
    m_chooseFolder = [](QWidget* parent, const QString& caption) {
        return oxel_gui::chooseDirectory(parent, caption, QString());
    };

    // Created without a parent because Qt refuses to move an object that has one to another
    // thread. Ownership passes to the thread's finished signal, which deletes the worker.
    m_worker = new ExportWorker();
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &dialogExportDataset::startExport, m_worker, &ExportWorker::onStartExport, Qt::QueuedConnection);
    // Reaches the exporter between two images (it lets its thread's events in).
    connect(this, &dialogExportDataset::cancelExport, m_worker, &ExportWorker::cancelRequested);
    connect(m_worker, &ExportWorker::signalExportIsDone, this, &dialogExportDataset::signalExportIsDone);
    connect(m_worker, &ExportWorker::SignalExportProgress, this, &dialogExportDataset::slotExportProgress);
    connect(m_worker, &ExportWorker::SignalExportFinished, this, &dialogExportDataset::slotExportFinished);
    // Passing this as context makes the lambda run in the dialog's thread, where endExport may
    // touch widgets.
    connect(m_worker, &ExportWorker::signalExportFailed, this,
            [this] { endExport(QStringLiteral("Export failed")); });
    connect(m_worker, &ExportWorker::signalExportCancelled, this,
            [this] { endExport(QStringLiteral("Export is canceled!")); });
    connect(m_worker, QOverload<QString, bool, int, QString>::of(&ExportWorker::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&dialogExportDataset::signalDisplayNotification));
    m_thread.start(QThread::InheritPriority);
    m_pages->setCurrentIndex(0);
}

// The order matters: the cancel request lets a running exporter stop early, quit ends the event
// loop once the slot has returned, and wait blocks until then. Destroying a QThread that still
// runs would abort the program.
dialogExportDataset::~dialogExportDataset()
{
    emit cancelExport();
    m_thread.quit();
    m_thread.wait();
}

// Call before showing the dialog for an imageset: it sets which cards can be picked and fills the
// component page.
void dialogExportDataset::setImagesetKey(std::string key)
{
    // Stays 0 when the record is missing or the lookup throws, which leaves all formats available.
    // With a usage of 1 or 2 only the LabelMe card is enabled.
    int usage = 0;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(key));
        if (imageset)
            usage = imageset->usage_type;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    const bool genAI = usage == 1 || usage == 2;
    for (int f = 0; f < m_buttons.size(); ++f)
        m_buttons.at(f)->setEnabled(!genAI || f == ImportExport::LabelMe);
    m_imagesetKey = key;
    m_components->loadImageset(key);
}

// Covers the close cross and the format cards only; beginExport and endExport handle the action
// and Previous buttons themselves.
void dialogExportDataset::setInputsDisabled(bool disabled)
{
    m_close->setEnabled(!disabled);
    for (oxel_gui::wxSelectablePushButton* b : m_buttons)
        b->setEnabled(!disabled);
}

// The component page joins the ticked names with a bar, so "a|b" becomes two entries. Because
// empty parts are kept, an empty text gives a list with one empty entry, not an empty list.
QStringList dialogExportDataset::checkedComponents() const
{
    return QString::fromStdString(m_components->checkedGroupNames()).split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

// One button serves all three pages, so the current page decides what a click means: page 0 moves
// on, page 1 exports or shows the warning, page 2 exports.
void dialogExportDataset::slotAccepted()
{
    const int page = m_pages->currentIndex();
    if (page == 0) {
        m_pages->setCurrentIndex(1);
        m_action->setText(QStringLiteral("Export"));
        m_previous->setEnabled(true);
        return;
    }
    // m_format is -1 until a card is picked, and it indexes kFormats below.
    if (m_format < 0 || m_format >= kFormatCount)
        return;
    if (page == 1) {
        m_caption = QString::fromLatin1(kFormats[m_format].caption);
        if (m_caption.isEmpty() || m_imagesetKey.empty())
            return;
        // Relies on the enum listing the YOLO formats last: LabelMe and COCO go straight to the
        // folder chooser, while YoloDarknet and everything after it pass through the warning page.
        if (m_format >= ImportExport::YoloDarknet) {
            m_pages->setCurrentIndex(2);
            m_action->setText(QStringLiteral("Export"));
            m_previous->setEnabled(true);
            return;
        }
        const QString folder = m_chooseFolder(this, m_caption);
        if (folder.isEmpty())
            return;
        beginExport(folder);
        return;
    }
    const QString folder = m_chooseFolder(this, QString::fromLatin1(kFormats[m_format].caption));
    if (folder.isEmpty())
        return;
    m_caption.clear();
    beginExport(folder);
}

// Expects a non-empty folder and a valid m_format; slotAccepted checks both.
void dialogExportDataset::beginExport(const QString& folder)
{
    // Done while m_exporting is still false, so the page change disables Previous through
    // setPreviousButtonEnable. The button is enabled again below as Cancel.
    m_pages->setCurrentIndex(0);
    m_action->hide();
    m_action->setEnabled(false);
    m_progress->show();
    m_action->setText(QStringLiteral("Next"));
    setInputsDisabled(true);
    // "Previous" stops the export while it runs.
    m_exporting = true;
    m_previous->setText(QStringLiteral("Cancel"));
    m_previous->setEnabled(true);
    // Queued, so this returns at once. The arguments are taken now, and later changes in the
    // dialog do not affect the run.
    emit startExport(static_cast<ImportExport::Format>(m_format), QString::fromStdString(m_imagesetKey),
                     checkedComponents(), folder, m_components->isExportImagesChecked());
}

void dialogExportDataset::setPreviousButtonEnable(int index)
{
    // During a run this button is Cancel, and a page change must not switch it off.
    if (m_exporting)
        return;
    m_previous->setEnabled(index != 0);
}

void dialogExportDataset::onPreviousButtonClicked()
{
    if (m_exporting) {
        // Disabled at once so that the request is sent a single time; the dialog stays open until
        // the worker reports the end of the run.
        m_previous->setEnabled(false);
        emit cancelExport();
        return;
    }
    if (m_pages->currentIndex() == 1) {
        // The component page may have disabled the button for lack of a ticked group, but the
        // format page needs only a chosen format, which is already there.
        m_action->setEnabled(true);
        m_action->setText(QStringLiteral("Next"));
        m_pages->setCurrentIndex(0);
    } else if (m_pages->currentIndex() == 2) {
        m_action->setEnabled(true);
        m_pages->setCurrentIndex(1);
    }
}

void dialogExportDataset::slotExportProgress(int start, int end, int value)
{
    // The range comes with every report and is set before the value, so that the value is measured
    // against the new limits.
    m_progress->setMinimum(start);
    m_progress->setMaximum(end);
    m_progress->setValue(value);
}

void dialogExportDataset::slotExportFinished()
{
    endExport(QStringLiteral("Export is successful"));
    qDebug() << "Export Finished!";
}

// Shared end of successful, failed and cancelled runs; only the notice differs.
void dialogExportDataset::endExport(const QString& notice)
{
    // Has to be cleared before close() below, as closeEvent refuses to close while it is set.
    m_exporting = false;
    m_previous->setText(QStringLiteral("Previous"));
    m_progress->hide();
    m_progress->setValue(0);
    m_action->show();
    m_action->setText(QStringLiteral("Next"));
    m_action->setEnabled(true);
    setInputsDisabled(false);
    emit signalDisplayNotification(notice, false, kNoticeMs, QString());
    close();
}

void dialogExportDataset::closeEvent(QCloseEvent* event)
{
    if (m_exporting) {
        // The window system's close waits for the export's end.
        event->ignore();
        return;
    }
    // Returns the dialog to its first page for the next opening but keeps the chosen format: Next
    // stays disabled while m_format is -1 and is enabled for 0 and above.
    m_progress->hide();
    m_progress->setValue(0);
    m_action->show();
    m_action->setText(QStringLiteral("Next"));
    m_action->setEnabled(m_format >= 0);
    setInputsDisabled(false);
    m_pages->setCurrentIndex(0);
    QDialog::closeEvent(event);
}

void dialogExportDataset::keyPressEvent(QKeyEvent* event)
{
    // Escape closes as the close cross does, never while the work runs.
    if (oxel_gui::closeOnEscape(event, m_close))
        return;
    // Other keys keep QDialog's handling, which lets Return press the default button.
    QDialog::keyPressEvent(event);
}

} // namespace oxel_train_gui
