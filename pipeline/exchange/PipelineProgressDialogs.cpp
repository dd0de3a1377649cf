/*
 * Shows the user how far a long pipeline operation has come, in two dialogs that do none of the
 * work themselves: they emit signals to start or stop it and are fed progress and results through
 * slots. The first serves two modes; the mode must be set before the dialog is shown, because
 * showEvent picks the texts and buttons from it. The second asks for a folder as soon as it
 * appears, emits the start signal with it, and then follows the download until it completes or
 * fails. Both reset their widgets on show, so one instance can be used again.
 */
#include "pipeline/exchange/PipelineProgressDialogs.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kSandTimer = ":/Icons/Assets/Icons/Training/synching_sandtimer.svg";

// The extra text is appended to the style sheet as further declarations; the base part ends in a
// semicolon, so the two join cleanly.
QLabel* grayLabel(const QString& text, QWidget* parent, const char* extra = "")
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:#BDBDBD; font-size:14px;") + QLatin1String(extra));
    return label;
}

QLabel* bigTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedHeight(42);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(loadInterFonts()->interFontFamily(QFont::DemiBold, 35));
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// The title keeps its large type as long as the text fits the label's
// width, and gets smaller rather than cut; the label is as tall as the
// type's lines, so no ascender or descender is cut either.
void setFittedTitle(QLabel* label, const QString& text)
{
    // Each call starts again at 35 points, so a short title after a long one regains the full
    // size. The search goes down one point at a time and ends at 12, even if the text is still
    // wider than the label.
    QFont font = label->font();
    font.setPointSize(35);
    // The label's width must be fixed before this is called, as it decides the size of the type.
    const int room = label->width();
    while (font.pointSize() > 12 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPointSize(font.pointSize() - 1);
    label->setFont(font);
    label->setFixedHeight(std::max(42, QFontMetrics(font).height()));
    label->setText(text);
}

// A hidden widget normally gives up its space in a layout. With this policy it keeps it, so the
// widgets around it do not jump when it is shown or hidden.
void retainPlace(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

namespace oxel_gui {

ImportPipelineProgress::ImportPipelineProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importPipelineProgress"));
    setFixedSize(430, 540);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setProperty("type", QStringLiteral("import_export_dialog"));
    loadInterFonts();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 25, 0, 45);
    outer->setSpacing(0);
    auto* inner = new QWidget(this);
    inner->setFixedSize(430, 500);
    outer->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_close = new wxImageButton(QSize(30, 30), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(30, 30));
    m_close->setParent(inner);
    m_close->setObjectName(QStringLiteral("closeButton"));
    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 0, 30, 0);
    closeRow->addStretch();
    closeRow->addWidget(m_close);
    column->addSpacing(10);
    column->addLayout(closeRow);
    column->addSpacing(40);
    column->addWidget(new wxImage(inner, QPixmap(QLatin1String(kSandTimer)), 88, 88), 0, Qt::AlignHCenter);
    column->addSpacing(30);

    m_title = bigTitle(QStringLiteral("Import to OxelAudit"), inner);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setFixedWidth(310);
    // The text is fitted to the 310 pixels set just above; fitting first would measure against
    // whatever width the new label had.
    setFittedTitle(m_title, m_title->text());
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(15);

    m_message = new QLabel(inner);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setFixedSize(294, 60);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color:#BDBDBD; font-size:12px;"));
    auto* messageRow = new QHBoxLayout;
    messageRow->addSpacing(68);
    messageRow->addWidget(m_message);
    messageRow->addSpacing(68);
    column->addLayout(messageRow);

    m_ring = new wxProgressChart(48, inner);
    m_status = grayLabel(QStringLiteral("Import in progress"), inner);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addStretch();
    progressRow->addWidget(m_ring);
    progressRow->addSpacing(10);
    progressRow->addWidget(m_status);
    progressRow->addStretch();
    column->addLayout(progressRow);

    m_abort = new wxButtonRed(QStringLiteral("Abort"), inner);
    m_abort->setObjectName(QStringLiteral("abortButton"));
    m_abort->setFixedSize(154, 40);
    m_abort->setStyleSheet(QStringLiteral("border: 1px solid #F25555; border-radius: 4px; color: #F25555;"));
    // Abort comes and goes while the dialog is open, so its place stays reserved. Done has no such
    // place and takes up room only once it is shown.
    retainPlace(m_abort);
    m_abort->hide();
    column->addWidget(m_abort, 0, Qt::AlignHCenter);

    m_done = new wxButton(inner, QStringLiteral("Done"));
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setProperty("type", QStringLiteral("green_button"));
    m_done->setFixedSize(156, 40);
    m_done->hide();
    column->addWidget(m_done, 0, Qt::AlignHCenter);

    // Close and Done merely close the dialog and emit no stop signal; only Abort asks for the
    // operation to be stopped.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::close);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::close);
    connect(m_abort, &QAbstractButton::clicked, this, &ImportPipelineProgress::abortExecution);
}

// Stores the mode for the later handlers and, for a run, changes the title at once. The message,
// the Abort button and the final status text follow in showEvent.
void ImportPipelineProgress::setExecuteMode(bool executeMode)
{
    m_executeMode = executeMode;
    if (!executeMode)
        return;
    setFittedTitle(m_title, QStringLiteral("Executing..."));
    m_status->setText(QStringLiteral("Executing pipeline"));
}

// showEvent writes its own status text, so a text set here before the dialog is shown gets
// replaced. Set it afterwards to keep it visible.
void ImportPipelineProgress::setStatusText(const QString& text)
{
    m_status->setText(text);
}

// Puts the dialog into its starting state each time it is shown: texts for the current mode, a
// busy ring and no Done button. This also wipes the result that onImportDone left from an earlier
// operation.
void ImportPipelineProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_executeMode) {
        m_message->setText(QStringLiteral("Executing the pipeline... It may \n take a while, please wait."));
        m_abort->show();
        // With Close hidden and Escape swallowed in keyPressEvent, a run offers Abort as its one
        // control.
        m_close->hide();
        m_status->setText(QStringLiteral("Execution in progress"));
    } else {
        m_message->setText(QStringLiteral("Importing the pipeline... It may \n take a while, please wait."));
        m_abort->hide();
        m_status->setText(QStringLiteral("Pipeline Import in progress"));
    }
    m_ring->startBusy();
    m_done->hide();
}

void ImportPipelineProgress::keyPressEvent(QKeyEvent* event)
{
    // A running task is left only through Abort, never by Escape.
    if (m_executeMode && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // In import mode Escape arrives here, and QDialog closes the dialog on it.
    QDialog::keyPressEvent(event);
}

void ImportPipelineProgress::onImportProgressChange(float percent)
{
    // The ring spins from showEvent until the first progress value arrives; the busy state has to
    // end before a real value is shown.
    m_ring->stopBusy();
    m_ring->setValue(percent);
}

// Ends either mode. An import stays open with the result and a Done button until the user closes
// it, while a run closes at once, so its result texts are not left standing.
void ImportPipelineProgress::onImportDone(bool success, QString message, int percent)
{
    m_status->setText(success ? QStringLiteral("Pipeline Import Completed") : QStringLiteral("Pipeline Import stopped"));
    // A message that is not empty is shown as an error whatever the success flag says. Without
    // one, a failure gets the fixed trainer text, and a success leaves the text from showEvent in
    // place.
    if (!message.isEmpty()) {
        m_message->setText(QStringLiteral("Error: ") + message);
        // Draws the new text immediately instead of waiting for the event loop.
        m_message->repaint();
    } else if (!success) {
        m_message->setText(QStringLiteral("Error: Audit cannot access the trainer URL!"));
    }
    m_done->show();
    m_ring->stopBusy();
    // The ring ends either full or empty: a percent of 1 fills it just as 100 does, and 0 or less
    // empties it.
    m_ring->setValue(percent > 0 ? 1.0 : 0.0);
    m_abort->hide();
    if (m_executeMode)
        close();
}

void ImportPipelineProgress::abortExecution()
{
    // Hidden before the signal goes out, so a second click cannot ask for the same stop again.
    m_abort->hide();
    emit stopPipelineExecution();
    // Lets pending events run, so the button vanishes from the screen now. A queued end of the run
    // can be handled in here too, before the mode is looked at below.
    QCoreApplication::processEvents();
    // A run stays in view until its abort is answered: its end closes this,
    // a refused abort gives the button back.
    if (!m_executeMode)
        close();
}

// Undoes the hiding done in abortExecution. If the dialog has closed in the meantime the button is
// left alone, and the next showEvent sets it for the mode.
void ImportPipelineProgress::abortRefused()
{
    if (isVisible())
        m_abort->show();
}

} // namespace oxel_gui

namespace oxel_train_gui {

ExportPipelineDownloadProgress::ExportPipelineDownloadProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("exportPipelineDownloadProgress"));
    setFixedSize(570, 450);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("downloadInner"));
    inner->setFixedSize(570, 450);
    // The selector matches the object name given above. It limits the dark background to this one
    // widget, where a plain rule would also reach the labels and buttons inside it.
    inner->setStyleSheet(QStringLiteral("#downloadInner { background-color: #1A1D21; }"));
    outer->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addSpacing(100);
    column->addWidget(new oxel_gui::wxImage(inner, QPixmap(QLatin1String(kSandTimer)), 60, 60), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(bigTitle(QStringLiteral("Download Pipeline"), inner), 0, Qt::AlignHCenter);
    column->addSpacing(60);

    // The caption and the number are separate labels, so the number alone is bold and can be
    // rewritten without the caption.
    auto* percentRow = new QHBoxLayout;
    percentRow->addStretch();
    percentRow->addWidget(grayLabel(QStringLiteral("Download Progress "), inner));
    m_percent = grayLabel(QStringLiteral(" (0%)"), inner, " font-weight: bold;");
    m_percent->setObjectName(QStringLiteral("percentLabel"));
    percentRow->addWidget(m_percent);
    percentRow->addStretch();
    column->addLayout(percentRow);
    column->addSpacing(5);

    m_bar = new oxel_gui::wxProgressBar(inner);
    m_bar->setFixedSize(294, 8);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: rgba(255, 255, 255, 51); border-radius: 4px; }"
        "QProgressBar::chunk { border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
        "stop:0 #43BD43, stop:1 #1A771A); }"));
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    m_status = grayLabel(QString(), inner, " font-weight: bold;");
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setMaximumWidth(400);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_error = new QLabel(inner);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setStyleSheet(QStringLiteral("color:#EF4040; font-size:14px; font-weight: bold;"));
    column->addWidget(m_error, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    m_download = new oxel_gui::wxButtonGreen(QStringLiteral("Download"), inner);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setFixedSize(154, 40);
    m_download->setStyleSheet(QStringLiteral("border: 1px solid #43bd43; border-radius: 4px; color: #43bd43;"));
    column->addWidget(m_download, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    connect(m_download, &QAbstractButton::clicked, this, &ExportPipelineDownloadProgress::slotBtnSynchClicked);
    consoleLog("ExportPipelineDownloadProgress", 0);
}

// Returns the page to its idle look with the Download button visible. It runs on show, on hide and
// before each download, which also removes the error and the percentage of a failed attempt.
void ExportPipelineDownloadProgress::slotClearWidget()
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_download->show();
    m_percent->setText(QStringLiteral(" (0%)"));
    m_status->clear();
    m_error->clear();
}

void ExportPipelineDownloadProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    slotClearWidget();
    // Opens the folder choice without a click, through the same slot as the button. The 200 ms let
    // the page appear first.
    QTimer::singleShot(200, this, &ExportPipelineDownloadProgress::slotBtnSynchClicked);
}

void ExportPipelineDownloadProgress::hideEvent(QHideEvent* event)
{
    slotClearWidget();
    QDialog::hideEvent(event);
}

// Cancelling the folder choice returns before anything is changed or emitted, so the page stays
// idle and the Download button can be used to try again.
void ExportPipelineDownloadProgress::slotBtnSynchClicked()
{
    const QString folder =
        oxel_gui::chooseDirectory(this, QStringLiteral("Select Folder to Export Pipeline"), QString());
    if (folder.isEmpty())
        return;
    // Against double clicks.
    m_download->setEnabled(false);
    // The timer is dropped if the dialog is destroyed, and the QPointer turns null if the button
    // alone is. The button stays disabled for the full second, even if an early failure shows it
    // again.
    QPointer<oxel_gui::wxButtonGreen> button = m_download;
    QTimer::singleShot(1000, this, [button] {
        if (button)
            button->setEnabled(true);
    });
    // Clearing shows the Download button, so hiding it has to come after. The status text is also
    // set later, or it would be wiped.
    slotClearWidget();
    m_download->hide();
    emit setNextButtonEnabled(false);
    m_status->setText(QStringLiteral("Starting Download..."));
    emit startDownloadingZip(folder);
    emit setCloseButtonDisabled(true);
}

// Takes a fraction from 0 to 1. For 0.256 the bar is cut to the whole number 25, while the label
// reads 25.60%.
void ExportPipelineDownloadProgress::setProgressBarImageProcessing(double progress)
{
    // A report of exactly 0 leaves the starting text in place; the first real progress removes it.
    if (progress > 0)
        m_status->clear();
    m_bar->setValue(static_cast<int>(progress * 100));
    m_percent->setText(QStringLiteral(" (") + QString::number(progress * 100, 'f', 2) + QStringLiteral("%)"));
}

// Acts on completion alone: fractions below 1.0 are ignored here, and the bar is moved by
// setProgressBarImageProcessing. At 1.0 the wizard may go on, and another download can be started.
void ExportPipelineDownloadProgress::setProgressBarDownload(double progress)
{
    if (progress != 1.0)
        return;
    emit setNextButtonEnabled(true);
    m_download->show();
}

// Offers the download again and frees the close button. The bar and percentage keep the point that
// was reached, and Next stays as slotBtnSynchClicked left it, disabled.
void ExportPipelineDownloadProgress::fileDownloadFailed(QString imageName, QString error)
{
    m_download->show();
    m_status->clear();
    m_error->setText(QStringLiteral("Download failed, reason: ") + error + QStringLiteral(",\n") + imageName);
    emit setCloseButtonDisabled(false);
}

} // namespace oxel_train_gui
