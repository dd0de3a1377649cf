/*
 * Shows a download and a processing bar with a start and a stop button that take each other's
 * place. The dialog transfers nothing itself: clicks go out as signals, and progress and failures
 * come in through its slots as fractions and texts. slotClearWidget is the common idle state,
 * applied on construction, show, hide and each click, so anything a click wants to display must be
 * set after it. forImagesetDownload selects the wording, whether the stop button starts enabled,
 * and whether full processing ends the run here.
 */
#include "session_exchange/AuditImagesDownloadProgress.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

const char* const kGreyText = "line-height:17px;color:#BDBDBD;font-size:14px;";
const char* const kBarStyle =
    "QProgressBar{background-color:rgba(255,255,255,0.2);border-radius:4px;}QProgressBar::chunk{border-radius:4px;"
    "background:qlineargradient(x1:0,y1:0.5,x2:1,y2:0.5,stop:0 #43BD43,stop:1 #1A771A);}";

QLabel* textLabel(QWidget* parent, const QString& text, bool bold, const char* style = kGreyText)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Inter"), 14, bold ? QFont::Bold : QFont::Normal));
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

oxel_gui::wxProgressBar* progressBar(QWidget* parent)
{
    auto* bar = new oxel_gui::wxProgressBar(parent);
    // The bars count whole percent; the exact figure is in a label beside the caption, so the
    // bar's own text is off.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFixedSize(294, 8);
    bar->setTextVisible(false);
    bar->setStyleSheet(QString::fromLatin1(kBarStyle));
    return bar;
}

void addCentred(QVBoxLayout* layout, QWidget* widget)
{
    layout->addWidget(widget, 0, Qt::AlignHCenter);
}

// Equal stretches at both ends keep the widgets centred. The row has no parent until the caller
// adds it to a layout, which then owns it.
QHBoxLayout* centredRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

} // namespace

// The parameter hides the member of the same name in the body; both hold the same value.
AuditImagesDownloadProgress::AuditImagesDownloadProgress(QWidget* parent, bool forImagesetDownload)
    : QDialog(parent), forImagesetDownload(forImagesetDownload)
{
    loadInterFonts();
    setFixedSize(570, 450);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget(this);
    // As large as the dialog itself, which together with the zero margins makes this widget fill
    // it completely.
    content->setFixedSize(570, 450);
    content->setStyleSheet(QStringLiteral("background: #1A1D21;"));
    outer->addWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addSpacing(5);
    addCentred(layout, new oxel_gui::wxImage(content, QPixmap(QStringLiteral(
                                                              ":/Icons/Assets/Icons/Training/synching_sandtimer.svg")),
                                             60, 60));
    layout->addSpacing(20);
    titleLabel = new QLabel(forImagesetDownload ? QStringLiteral("Download Images") : QStringLiteral("Sync Data"), content);
    titleLabel->setFixedHeight(42);
    titleLabel->setFont(QFont(QStringLiteral("Inter"), 35, 63));
    titleLabel->setStyleSheet(
        QStringLiteral("line-height:42px;text-align:center;color:#FFFFFF;font-size:35px;"));
    addCentred(layout, titleLabel);
    layout->addSpacing(20);

    // Kept apart from its caption, so that an update rewrites only the number.
    downloadPercentLabel = textLabel(content, QStringLiteral(" (0%)"), true);
    layout->addLayout(centredRow({textLabel(content, QStringLiteral("Images Downloaded"), false), downloadPercentLabel}));
    downloadProgress = progressBar(content);
    addCentred(layout, downloadProgress);
    layout->addSpacing(20);
    processingPercentLabel = textLabel(content, QStringLiteral(" (0%)"), true);
    layout->addLayout(centredRow({textLabel(content, QStringLiteral("Images Processed"), false), processingPercentLabel}));
    layout->addSpacing(5);
    processingProgress = progressBar(content);
    addCentred(layout, processingProgress);
    layout->addSpacing(20);

    firstLine = textLabel(content, QString(), false);
    statusLabel = textLabel(content, QString(), true);
    statusLabel->setMaximumWidth(400);
    layout->addLayout(centredRow({firstLine, statusLabel}));
    thirdLine = textLabel(content, QString(), true);
    addCentred(layout, thirdLine);
    layout->addSpacing(20);
    failureLabel = textLabel(content, QString(), true, "line-height:17px;color:#EF4040;font-size:14px;");
    failureLabel->setAlignment(Qt::AlignCenter);
    addCentred(layout, failureLabel);
    layout->addSpacing(10);

    synchButton = new oxel_gui::wxButtonGreen(forImagesetDownload ? QStringLiteral("Download")
                                                                  : QStringLiteral("Synchronize"),
                                              content);
    stopSynchButton = new oxel_gui::wxButtonRed(forImagesetDownload ? QStringLiteral("Stop Download")
                                                                    : QStringLiteral("Stop Synching"),
                                                content);
    synchButton->setFixedSize(154, 40);
    stopSynchButton->setFixedSize(154, 40);
    synchButton->setStyleSheet(QStringLiteral("border: 1px solid #43bd43; border-radius: 4px; color: #43bd43;"));
    stopSynchButton->setStyleSheet(QStringLiteral("border: 1px solid #EF4040; border-radius: 4px; color: #EF4040;"));
    // For an imageset download the stop button cannot be used until guardButtons, run by the first
    // click on the start button, enables both a second later.
    stopSynchButton->setEnabled(!forImagesetDownload);
    layout->addLayout(centredRow({synchButton, stopSynchButton}));
    layout->addSpacing(20);
    connect(synchButton, &QPushButton::clicked, this, &AuditImagesDownloadProgress::slotBtnSynchClicked);
    connect(stopSynchButton, &QPushButton::clicked, this, &AuditImagesDownloadProgress::slotBtnStopSynchClicked);

    // Has to come after all widgets are made, since it touches both bars, both buttons and the
    // labels. It also hides the stop button for the first display.
    slotClearWidget();
    consoleLog("AuditImagesDownloadProgress", 0);
}

void AuditImagesDownloadProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 191 of 255 is a black of about 75 percent.
    painter.fillRect(rect(), QColor(0, 0, 0, 191));
}

void AuditImagesDownloadProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing starts from the idle state, with the start button visible. If a run is under
    // way, switchButtonState(true) is needed afterwards to bring the stop button back.
    slotClearWidget();
}

void AuditImagesDownloadProgress::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    slotClearWidget();
}

// Back to idle: empty bars, start button visible, no texts. It changes which button is visible but
// not whether it is enabled; that is left to guardButtons.
void AuditImagesDownloadProgress::slotClearWidget()
{
    for (oxel_gui::wxProgressBar* bar : {downloadProgress, processingProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    synchButton->show();
    stopSynchButton->hide();
    downloadPercentLabel->setText(QStringLiteral(" (0%)"));
    processingPercentLabel->setText(QStringLiteral(" (0%)"));
    for (QLabel* line : {firstLine, statusLabel, thirdLine, failureLabel})
        line->clear();
}

// Blocks both buttons for a second after a click. They swap places on a click, so a quick second
// click could otherwise land on the opposite action.
void AuditImagesDownloadProgress::guardButtons()
{
    synchButton->setEnabled(false);
    stopSynchButton->setEnabled(false);
    // Passing this as context drops the callback if the dialog is destroyed within the second.
    // Both buttons are enabled again whichever one is visible.
    QTimer::singleShot(1000, this, [this] {
        synchButton->setEnabled(true);
        stopSynchButton->setEnabled(true);
    });
}

void AuditImagesDownloadProgress::slotBtnSynchClicked()
{
    guardButtons();
    slotClearWidget();
    // The swap and the status text must follow slotClearWidget, which shows the start button,
    // hides the stop button and empties the status.
    synchButton->hide();
    stopSynchButton->show();
    statusLabel->setText(QStringLiteral("Starting Download..."));
    emit startGettingImages();
    emit setCloseButtonDisabled(true);
}

void AuditImagesDownloadProgress::slotBtnStopSynchClicked()
{
    guardButtons();
    // This already brings the start button back, so no swap is needed here.
    slotClearWidget();
    emit setCloseButtonDisabled(false);
    emit stopImagesetSynch(true);
}

// Takes a fraction from 0 to 1. The conversion cuts off instead of rounding, so 2 of 3 images
// shows 66 percent.
void AuditImagesDownloadProgress::setProgressBarDownload(double progress)
{
    downloadProgress->setValue(int(progress * 100));
    downloadPercentLabel->setText(QStringLiteral(" (%1%)").arg(int(float(progress) * 100.0f)));
}

void AuditImagesDownloadProgress::setProgressBarImageProcessing(double progress)
{
    // The first real progress replaces the starting message; a report of 0 leaves it standing.
    if (progress > 0)
        statusLabel->clear();
    // The bar takes whole percent while the label keeps two decimals: 2 of 3 gives 66 on the bar
    // and 66.67% in the text.
    processingProgress->setValue(int(progress * 100));
    processingPercentLabel->setText(QStringLiteral(" (") + QString::number(progress * 100, 'f', 2) +
                                    QStringLiteral("%)"));
    // The comparison is exact, so the last report has to be 1.0 itself; 0.999 does not finish the
    // run. For an imageset download the buttons are left as they are here.
    if (!forImagesetDownload && progress == 1.0) {
        emit setNextButtonEnabled(true);
        synchButton->show();
        stopSynchButton->hide();
    }
}

// Offers the start button again and lets the dialog be closed. The bars are not reset, so they
// still show how far the run came until the next click, show or hide clears them.
void AuditImagesDownloadProgress::fileDownloadFailed(QString imageName, QString error)
{
    synchButton->show();
    stopSynchButton->hide();
    statusLabel->clear();
    failureLabel->setText(QStringLiteral("Download failed, reason: ") + error + QStringLiteral(",\n") + imageName);
    emit setCloseButtonDisabled(false);
}

// Sets visibility only, for a caller that knows whether a run is under way. Texts, bars and the
// enabled state stay as they are.
void AuditImagesDownloadProgress::switchButtonState(bool synch_is_working)
{
    synchButton->setVisible(!synch_is_working);
    stopSynchButton->setVisible(synch_is_working);
}

} // namespace oxel_train_gui
