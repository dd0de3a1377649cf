/*
 * Lets the user pick a session zip, checks it in the background and shows how the import goes. The
 * local step reads each chosen archive on a thread of its own. Page and thread share one Check
 * object: the thread writes progress and result, a timer polls the progress, and the thread's
 * finished signal brings the result to the GUI thread. A newer check or leaving the page sets the
 * older check's stop flag, and its late answer is dropped. The progress dialog imports nothing
 * itself; its slots show what they are told, and a reason or notice has to arrive before
 * onImportDone.
 */
#include "session_exchange/SessionImportPages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "session_exchange/SessionArchive.h"
#include "widgets/FileDialogs.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSelectablePushButton.h"

namespace oxel_gui {

namespace {

QFont interFont(int pointSize, int weight)
{
    // interFontFamily takes the weight first and the size second, the reverse of this function's
    // own order.
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// At most two lines of a text, broken anywhere when a word is too long, and
// shortened at the end of the second; the whole text is its tool tip, so that
// no reason outgrows the strip.
class ShortenedText : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        // A line break of the text's own would add to the two lines that refit() allows, so breaks
        // become spaces and refit() alone decides where a line ends.
        m_full = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        setToolTip(m_full);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    // Lays the whole text out at the label's present width and keeps the first two lines. Runs for
    // a new text and after each resize, starting from m_full and not from the shortened text, so a
    // wider label gets back words cut earlier.
    void refit()
    {
        // A label not laid out yet may have no width; the line is then given one pixel.
        const int room = qMax(1, width());
        QTextLayout layout(m_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(room);
            // The second line gets all that remains, not just what fits it, so elidedText sees the
            // surplus and ends with an ellipsis. A text of five lines shows its first line and the
            // shortened start of the rest; one of two lines shows unchanged.
            lines << (i == 1 ? fontMetrics().elidedText(m_full.mid(line.textStart()), Qt::ElideRight, room)
                             : m_full.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        // A new text makes the layout measure the label again, which can resize it and lead back
        // here; skipping an unchanged text ends that round.
        if (shown != text())
            setText(shown);
    }
    QString m_full;
};

// The layout keeps the widget's room while it is hidden, so its neighbours do not jump when it
// comes and goes. Call it after any setSizePolicy on the widget, since a freshly built policy
// lacks this flag.
void keepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// Also serves as a mark: onStopPressed and onImportDone compare the label with this text to tell
// the waiting hint from a failure's reason. Setting the hint from another literal would break
// that.
const char* const kHintText = "Importing has begun. It may take\n a while, please wait.";
const char* const kHintStyle = "line-height:17px;color:#BDBDBD;font-size:18px;";

} // namespace

// ---------------------------------------------------------------------------
// SessionImportTypeSelection

SessionImportTypeSelection::SessionImportTypeSelection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionImportTypeSelection"));
    setFixedSize(597, 450);
    IconRegistry* icons = IconRegistry::instance();
    localCard = new wxSelectablePushButton(*icons->hardDrivePixmap(), QStringLiteral("Import From Local"),
                                           QStringLiteral("Upload the session zip file"), this);
    localCard->setObjectName(QStringLiteral("localCard"));
    localCard->setCheckable(true);
    localCard->setEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 0, 32, 0);
    layout->setSpacing(2);
    layout->addSpacing(18);
    layout->addWidget(localCard);
    layout->addStretch();

    connect(localCard, &QAbstractButton::clicked, this, [this, icons] {
        if (localCard->isChecked())
            localCard->setPixmap(*icons->hardDriveActivePixmap());
        emit setNextButtonEnabled(true);
    });
}

// The page can come back with the card still checked and no click to report it, so the signal is
// sent again.
void SessionImportTypeSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (localCard->isChecked())
        emit setNextButtonEnabled(true);
}

// ---------------------------------------------------------------------------
// SessionImportLocalStep

SessionImportLocalStep::SessionImportLocalStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionImportLocalStep"));
    setFixedSize(597, 450);
    IconRegistry* icons = IconRegistry::instance();

    archiveCard = new QWidget(this);
    archiveCard->setObjectName(QStringLiteral("archiveCard"));
    archiveCard->setFixedWidth(570);
    archiveCard->setStyleSheet(QStringLiteral("QWidget {   color: white;\tbackground-color: transparent;}"
                                              "QWidget:hover {   background-color: #1e313f;}"
                                              "QWidget:pressed {\tbackground-color: #1e313f;}"));
    pathLabel = new QLabel(archiveCard);
    pathLabel->setObjectName(QStringLiteral("pathLabel"));
    pathLabel->setProperty("color", QStringLiteral("white"));
    pathLabel->setFixedWidth(450);
    pathLabel->setFont(interFont(11, 63));
    countLabel = new QLabel(archiveCard);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setProperty("color", QStringLiteral("gray"));
    countLabel->setFont(interFont(8, QFont::Normal));
    auto* texts = new QVBoxLayout();
    texts->addSpacing(13);
    texts->addWidget(pathLabel);
    texts->addWidget(countLabel);
    texts->addSpacing(13);
    auto* cardRow = new QHBoxLayout(archiveCard);
    cardRow->addWidget(new wxImage(archiveCard, *icons->folderPixmap(), 48, 48));
    cardRow->addSpacing(5);
    cardRow->addLayout(texts);
    cardRow->addWidget(new wxImage(archiveCard, *icons->refreshPixmap(), 20, 20), 32);

    importButton = new wxSelectablePushButton(*icons->hardDrivePixmap(), QStringLiteral("Import From Local"),
                                              QStringLiteral("Upload zip files"), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    keepPlaceWhenHidden(importButton);

    errorStrip = new QWidget(this);
    errorStrip->setObjectName(QStringLiteral("errorStrip"));
    // 60 pixels, or what two lines of a reason need.
    errorStrip->setMinimumHeight(60);
    errorStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    errorStrip->setStyleSheet(QStringLiteral("QWidget { color: #BDBDBD; background-color: #222529; }"));
    auto* errorRow = new QHBoxLayout(errorStrip);
    errorRow->addSpacing(15);
    errorRow->addWidget(new wxImage(errorStrip, *icons->triangleRedPixmap(), 25, 25));
    errorRow->addSpacing(15);
    auto* errorText = new QLabel(QStringLiteral("Invalid zip file, please check again."), errorStrip);
    errorText->setProperty("color", QStringLiteral("white"));
    errorText->setFont(interFont(9, QFont::Normal));
    // Why the archive can't be used, so that the user knows what to mend.
    errorReason = new ShortenedText(errorStrip);
    errorReason->setObjectName(QStringLiteral("errorReason"));
    errorReason->setFont(interFont(8, QFont::Normal));
    // With the width ignored, a long reason cannot widen the page; the text takes the width it is
    // given and refit() cuts it to that.
    errorReason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* errorTexts = new QVBoxLayout();
    errorTexts->setSpacing(2);
    errorTexts->addStretch();
    errorTexts->addWidget(errorText);
    errorTexts->addWidget(errorReason);
    errorTexts->addStretch();
    const QMargins margins = errorRow->contentsMargins();
    errorRow->setContentsMargins(margins.left(), 4, margins.right(), 4);
    errorRow->addLayout(errorTexts, 1);
    keepPlaceWhenHidden(errorStrip);
    errorStrip->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(archiveCard, 0, Qt::AlignHCenter);
    layout->addWidget(importButton, 1, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(errorStrip);
    archiveCard->hide();

    connect(importButton, &QAbstractButton::clicked, this, &SessionImportLocalStep::browseArchive);
    checkProgressTimer = new QTimer(this);
    // The reading thread may not touch widgets, so the percentage is fetched ten times a second
    // instead of being pushed.
    checkProgressTimer->setInterval(100);
    connect(checkProgressTimer, &QTimer::timeout, this, &SessionImportLocalStep::showCheckProgress);
}

// The label is where the chosen path is kept: checkArchive and browseArchive read it back too.
// Showing a shortened path or a message in it would change which file is checked.
QString SessionImportLocalStep::path() const
{
    return pathLabel->text();
}

// One check of an archive, shared with the thread that reads it.
struct SessionImportLocalStep::Check
{
    // The value of checkRun when this check began; a difference at the end means that a later
    // check was asked for.
    int run = 0;
    QString path;
    // Set by the page and read by the thread while it works, hence atomic. The two counters below
    // go the other way.
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // Written by the thread before it ends; read on the GUI thread after.
    bool usable = false;
    QString error;
    int imagesets = 0;
};

// Waits for the readers, so that none outlives the page. The stop comes first, or the wait could
// last for a whole read; checks replaced earlier had their flag set at that time. A thread already
// deleted has left a null pointer here.
SessionImportLocalStep::~SessionImportLocalStep()
{
    stopCheck();
    // Each stopped read ends at its next MiB.
    for (const QPointer<QThread>& thread : checkThreads)
        if (thread)
            thread->wait();
}

// Non-null from the start of a read until its result is taken or stopCheck() gives it up.
bool SessionImportLocalStep::isChecking() const
{
    return check != nullptr;
}

// Asks the reader to stop but does not wait for it. Letting go of the Check is no danger to the
// thread, which holds a share of its own until it ends. Without a check under way this changes
// nothing.
void SessionImportLocalStep::stopCheck()
{
    if (check)
        check->stop = true;
    check.reset();
    checkProgressTimer->stop();
}

// Starts a check of the path in the label, in place of one under way. It returns at once; the
// answer comes through showCheckResult, directly for a path that is no file, otherwise after the
// thread has ended.
void SessionImportLocalStep::checkArchive()
{
    stopCheck();
    // Raised for each call, also when the path is turned down below. If run 3 is still reading
    // when another file is chosen, checkRun becomes 4 and the answer of run 3 no longer matches.
    const int run = ++checkRun;
    const QString archive = pathLabel->text();
    if (archive.isEmpty() || !QFileInfo(archive).isFile()) {
        // With no path there is nothing to explain, so the strip shows its fixed headline and an
        // empty reason.
        showCheckResult(false, archive.isEmpty() ? QString() : QStringLiteral("There is no file at that path."), 0);
        return;
    }
    auto started = std::make_shared<Check>();
    started->run = run;
    started->path = archive;
    check = started;
    errorStrip->hide();
    countLabel->setText(QStringLiteral("Checking the archive..."));
    emit setNextButtonEnabled(false);
    // The thread's function works on the shared Check and its own locals alone. It captures the
    // shared pointer by value, which keeps the Check alive even after the page has dropped it.
    QThread* thread = QThread::create([started] {
        ImportExport::SessionPlan plan;
        QString error;
        // The callback publishes the progress and carries the stop: once it answers false,
        // readSessionPlan gives up and usable stays false. The flag is therefore seen only at the
        // next report, about once a MiB.
        started->usable = ImportExport::readSessionPlan(started->path, &plan, &error, [&started](qint64 done, qint64 total) {
            started->done = done;
            started->total = total;
            return !started->stop.load();
        });
        started->error = error;
        started->imagesets = int(plan.imagesets.size());
    });
    thread->setObjectName(QStringLiteral("archiveCheck"));
    // The thread object lives on the GUI thread, so it is deleted there, from the event loop. The
    // QPointer in checkThreads turns null by itself.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Having the page as context makes this run on the GUI thread and drops the connection when
    // the page is destroyed.
    connect(thread, &QThread::finished, this, [this, started] {
        // A stopped or later-replaced check's answer changes nothing.
        if (check != started || started->run != checkRun || started->stop)
            return;
        // Cleared before the result is announced, so that a receiver of archiveChecked already
        // finds isChecking() false.
        check.reset();
        checkProgressTimer->stop();
        showCheckResult(started->usable, started->error, started->imagesets);
    });
    // Forgets threads that have ended and been deleted, or the list would grow with each check.
    // Stopped ones that still run must stay, as the destructor waits for them.
    checkThreads.erase(std::remove_if(checkThreads.begin(), checkThreads.end(),
                                      [](const QPointer<QThread>& t) { return t.isNull(); }),
                       checkThreads.end());
    checkThreads.push_back(thread);
    thread->start();
    checkProgressTimer->start();
}

void SessionImportLocalStep::showCheckProgress()
{
    if (!check)
        return;
    const qint64 total = check->total.load();
    const qint64 done = check->done.load();
    // The total is 0 until the reader's first report; the test avoids a division by zero and
    // leaves the plain text standing. The percentage is cut to a whole number: 512 of 2047 MiB
    // shows 25%.
    if (total > 0)
        countLabel->setText(QStringLiteral("Checking the archive... %1%").arg(int(done * 100 / total)));
}

// Both outcomes of a check end here, so strip, count text and Next button change together. The
// imageset count matters only for a usable archive.
void SessionImportLocalStep::showCheckResult(bool usable, const QString& reason, int imagesets)
{
    if (usable) {
        errorStrip->hide();
        countLabel->setText(ImportExport::imagesetCountText(imagesets));
    } else {
        // The constructor makes errorReason a ShortenedText, a class local to this file, which is
        // what the cast relies on.
        static_cast<ShortenedText*>(errorReason)->setFullText(reason);
        errorStrip->show();
        countLabel->clear();
    }
    emit setNextButtonEnabled(usable);
    emit archiveChecked(usable);
}

// A chosen file is shown and checked. A cancelled dialog depends on what came before: with no
// earlier path the page goes back to its import button and Next is turned off; with one, that file
// is checked again, since it may have changed or its last check may have been stopped.
void SessionImportLocalStep::browseArchive()
{
    const QString chosen = chooseOpenFile(this, tr("Import Session"), QString(), tr("Archive Files (*.zip)"));
    if (!chosen.isEmpty()) {
        pathLabel->setText(chosen);
        importButton->hide();
        archiveCard->show();
        checkArchive();
        return;
    }
    if (pathLabel->text().isEmpty()) {
        stopCheck();
        importButton->show();
        archiveCard->hide();
        emit setNextButtonEnabled(false);
        return;
    }
    archiveCard->show();
    checkArchive();
}

// Does what a choice in the file dialog does to the path, without the dialog; card and import
// button stay as they are.
void SessionImportLocalStep::setPathTest(QString path)
{
    pathLabel->setText(path);
    checkArchive();
}

// The file dialog opens as soon as the page is shown. The base class goes first, and the call
// returns only when the user has answered.
void SessionImportLocalStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    browseArchive();
}

void SessionImportLocalStep::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Left or closed: a check under way is of no use any more.
    if (isChecking()) {
        stopCheck();
        // Removes the "Checking the archive..." text, which no result would replace now. The path
        // stays, so the next show can check it again.
        countLabel->clear();
    }
}

// The card is a plain widget that lets mouse events through to the page, so its clicks are sorted
// here by position: the refresh picture at its right end checks the same file again, the rest
// opens the file dialog.
void SessionImportLocalStep::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !archiveCard->isVisible())
        return;
    // The event's position is relative to the page, the two areas below to the card.
    const QPoint at = archiveCard->mapFrom(this, event->pos());
    const QRect card = archiveCard->rect();
    const QRect browse(card.left(), card.top(), card.width() - 40, card.height());
    // QRect::right() is the last pixel inside, hence the + 1. With the card 570 wide, browse
    // covers x 0 to 529 and refresh 530 to 579, so a click up to ten pixels beside the card still
    // refreshes.
    const QRect refresh(card.right() + 1 - 40, card.top(), 50, card.height());
    if (browse.contains(at))
        browseArchive();
    else if (refresh.contains(at))
        checkArchive();
}

// ---------------------------------------------------------------------------
// SessionImportProgressStep

SessionImportProgressStep::SessionImportProgressStep(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sessionImportProgress"));
    setFixedSize(430, 540);
    // A frameless dialog has no title bar to close it by, so closeButton takes that part and is
    // disabled while the import runs.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setProperty("type", QStringLiteral("import_export_dialog"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 25, 0, 45);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    body->setFixedSize(430, 500);
    outer->addWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    closeButton = new wxImageButton(QSize(30, 30), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                    QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                    QSize(36, 36));
    closeButton->setParent(body);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setEnabled(false);
    auto* closeRow = new QHBoxLayout();
    closeRow->setContentsMargins(0, 0, 30, 0);
    closeRow->addStretch();
    closeRow->addWidget(closeButton);
    layout->addSpacing(10);
    layout->addLayout(closeRow);
    layout->addSpacing(40);

    auto* picture = new wxImage(body, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Training/synching_sandtimer.svg")),
                                88, 88);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(30);

    headlineLabel = new QLabel(QStringLiteral("Importing..."), body);
    headlineLabel->setObjectName(QStringLiteral("headlineLabel"));
    headlineLabel->setFixedSize(240, 42);
    headlineLabel->setAlignment(Qt::AlignCenter);
    headlineLabel->setFont(interFont(35, 63));
    headlineLabel->setStyleSheet(
        QStringLiteral("line-height:42px;text-align:center;color:#FFFFFF;font-size:35px;"));
    layout->addWidget(headlineLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    hintLabel = new QLabel(QString::fromLatin1(kHintText), body);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setFixedSize(294, 50);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    hintLabel->setFont(interFont(18, QFont::Normal));
    hintLabel->setStyleSheet(QString::fromLatin1(kHintStyle));
    auto* hintRow = new QHBoxLayout();
    hintRow->addSpacing(68);
    hintRow->addWidget(hintLabel);
    hintRow->addSpacing(68);
    layout->addLayout(hintRow);

    progressChart = new wxProgressChart(30, body);
    statusLabel = new QLabel(QStringLiteral("Importing in progress"), body);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setFont(interFont(14, QFont::Normal));
    statusLabel->setStyleSheet(QStringLiteral("line-height:17px;color:#BDBDBD;font-size:14px;"));
    auto* statusRow = new QHBoxLayout();
    statusRow->addStretch();
    statusRow->addWidget(progressChart);
    statusRow->addSpacing(10);
    statusRow->addWidget(statusLabel);
    statusRow->addStretch();
    layout->addLayout(statusRow);

    stopButton = new wxButtonRed(QStringLiteral("Stop Importing"), body);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setFixedSize(154, 40);
    stopButton->setStyleSheet(QStringLiteral("border: 1px solid #F25555; border-radius: 4px; color: #F25555;"));
    stopButton->setFocusPolicy(Qt::NoFocus);
    keepPlaceWhenHidden(stopButton);
    layout->addWidget(stopButton, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    doneButton = new wxButton(body, QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setFixedSize(156, 40);
    doneButton->setProperty("type", QStringLiteral("green_button"));
    // Shown by onImportDone after a success; a stopped or failed import leaves just the close
    // button.
    doneButton->hide();
    layout->addWidget(doneButton, 0, Qt::AlignHCenter);

    connect(closeButton, &QAbstractButton::clicked, this, &QDialog::close);
    connect(doneButton, &QAbstractButton::clicked, this, &QDialog::close);
    connect(stopButton, &QAbstractButton::clicked, this, &SessionImportProgressStep::onStopPressed);
}

// Asks for the stop and shows it at once, without waiting for the import to confirm. A later
// onImportDone(false) sets the same state again and does no harm.
void SessionImportProgressStep::onStopPressed()
{
    emit stopImport();
    // Handles what is already queued for the GUI thread before the texts below are set, so that
    // "Import stopped" is written after any status those events bring.
    QCoreApplication::processEvents();
    if (hintLabel->text() == QLatin1String(kHintText))
        hintLabel->clear();
    stopButton->hide();
    closeButton->setEnabled(true);
    statusLabel->setText(QStringLiteral("Import stopped"));
}

void SessionImportProgressStep::onImportProgressChange(float percent)
{
    progressChart->setValue(percent);
}

// Ends the display for either outcome. onImportNotice or onImportFailed must have run before: a
// notice is picked up here, and a reason is recognised by the label no longer holding the waiting
// hint.
void SessionImportProgressStep::onImportDone(bool success)
{
    if (success) {
        statusLabel->setText(QStringLiteral("Import Completed"));
        headlineLabel->setText(QStringLiteral("Import Done"));
        // "Importing has begun ... please wait" no longer holds; what was
        // left out does.
        if (notice.isEmpty()) {
            hintLabel->clear();
        } else {
            hintLabel->setStyleSheet(QStringLiteral("line-height:14px;color:#BDBDBD;font-size:12px;"));
            hintLabel->setText(notice);
        }
        // Shown once; the same dialog may serve another import.
        notice.clear();
        doneButton->show();
    } else {
        statusLabel->setText(QStringLiteral("Import stopped"));
        // A failure's reason stays; the hint to wait does not.
        if (hintLabel->text() == QLatin1String(kHintText))
            hintLabel->clear();
    }
    stopButton->hide();
    closeButton->setEnabled(true);
}

// Only puts the reason in the hint's place. The status line and the buttons change when
// onImportDone(false) follows.
void SessionImportProgressStep::onImportFailed(QString reason)
{
    // Smaller than the hint, so that a reason of a few lines fits its room.
    hintLabel->setStyleSheet(QStringLiteral("line-height:14px;color:#EF4040;font-size:12px;"));
    hintLabel->setText(reason);
}

// Kept back until the import succeeds, as the label still asks the user to wait.
void SessionImportProgressStep::onImportNotice(QString text)
{
    notice = text;
}

// Puts the widgets back to their starting state at each show, so one dialog can serve several
// imports.
void SessionImportProgressStep::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    stopButton->show();
    closeButton->setEnabled(false);
    statusLabel->setText(QStringLiteral("Importing in progress"));
    headlineLabel->setText(QStringLiteral("Importing..."));
    // A failure or a notice leaves its own colour and size on the label, so the style is reset
    // along with the text.
    hintLabel->setStyleSheet(QString::fromLatin1(kHintStyle));
    hintLabel->setText(QString::fromLatin1(kHintText));
    doneButton->hide();
    progressChart->setValue(0);
}

// QDialog's handler, which would close the dialog on Escape, is deliberately not called.
void SessionImportProgressStep::keyPressEvent(QKeyEvent* event)
{
    // Only Close or Done end the dialog, never a key.
    event->ignore();
}

} // namespace oxel_gui
