#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxImage.h"
#include "DialogTestSupport.h"
#include "tests/support/ThreadCpuTime.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QShortcut>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using oxel_train_gui::wxDialogQuestionBox;

namespace {

// A main window stand-in that adopts the shared box the way the real one
// does, and gives it back on teardown so the next test finds it alive.
class DialogQuestionBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(1280, 800);
        host.show();
        box = wxDialogQuestionBox::instance();
        box->setParent(&host);
        box->close();
    }
    void TearDown() override
    {
        box->setParent(nullptr);
    }

    QWidget host;
    wxDialogQuestionBox* box = nullptr;
};

QPixmap filled(Qt::GlobalColor color)
{
    QPixmap p(32, 32);
    p.fill(color);
    return p;
}

QImage shownIcon(wxDialogQuestionBox* box)
{
    auto* icon = box->findChild<oxel_gui::wxImage*>();
    return icon ? icon->pixmap(Qt::ReturnByValue).toImage() : QImage();
}

} // namespace

TEST_F(DialogQuestionBox, OneSharedInstance)
{
    EXPECT_EQ(wxDialogQuestionBox::instance(), box);
    EXPECT_FALSE(box->isWindow()) << "adoption makes it a child widget";
}

TEST_F(DialogQuestionBox, CentredInItsParent)
{
    QPoint pos;
    QSize size;
    whenShown(box, [&] {
        pos = box->pos();
        size = box->size();
        clickChild(box, "confirmButton");
    });
    EXPECT_EQ(box->run("Log out", "Are you sure?", "Log out", "Cancel", nullptr), 1);
    EXPECT_EQ(pos, QPoint(1280 / 2 - size.width() / 2, 800 / 2 - size.height() / 2));

    // An odd-sized parent: both halves truncate.
    host.resize(1001, 777);
    whenShown(box, [&] {
        pos = box->pos();
        size = box->size();
        clickChild(box, "cancelButton");
    });
    EXPECT_EQ(box->run("Quit", "Quit now?", "Quit", "Cancel", nullptr), 0);
    EXPECT_EQ(pos, QPoint(1001 / 2 - size.width() / 2, 777 / 2 - size.height() / 2));
}

// run asks for the lock; confirm and cancel release it from the base and once
// more from the box's own filter (harmless, the lock keeps no count).
TEST_F(DialogQuestionBox, ResultsAndLockSignals)
{
    struct Case {
        const char* button;
        int result;
        std::vector<bool> lock;
    };
    const std::vector<Case> cases = {
        {"confirmButton", 1, {true, false, false}},
        {"cancelButton", 0, {true, false, false}},
        {"closeButton", -1, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QSignalSpy lock(box, &wxDialogQuestionBox::signalRequestLockScreen);
        whenShown(box, [&] { clickChild(box, c.button); });
        EXPECT_EQ(box->run("Discard changes", "Unsaved changes will be lost", "Discard", "Cancel",
                           nullptr),
                  c.result);
        EXPECT_EQ(lockStates(lock), c.lock);
        EXPECT_FALSE(box->isVisible());
    }
}

TEST_F(DialogQuestionBox, IconAndButtonRules)
{
    auto* confirm = child<QPushButton>(box, "confirmButton");
    auto* cancel = child<QPushButton>(box, "cancelButton");
    const QPixmap green = filled(Qt::green);

    bool cancelShown = false;
    whenShown(box, [&] {
        cancelShown = cancel->isVisible();
        clickChild(box, "confirmButton");
    });
    box->run("Image exists", "Replace it?", "Replace", "Skip", &green);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(confirm->text(), "Replace");
    EXPECT_EQ(cancel->text(), "Skip");
    const QImage first = shownIcon(box);
    ASSERT_FALSE(first.isNull());

    // Null icon keeps the last picture; empty cancel text hides Cancel.
    bool confirmShown = false;
    whenShown(box, [&] {
        cancelShown = cancel->isVisible();
        confirmShown = confirm->isVisible();
        clickChild(box, "confirmButton");
    });
    box->run("Note", "Done", "OK", "", nullptr);
    EXPECT_FALSE(cancelShown);
    EXPECT_TRUE(confirmShown);
    EXPECT_EQ(shownIcon(box), first);
    EXPECT_EQ(child<QLabel>(box, "titleLabel")->text(), "Note");
    EXPECT_EQ(child<QLabel>(box, "messageLabel")->text(), "Done");

    // Both texts empty: only the close cross answers, with -1.
    whenShown(box, [&] {
        cancelShown = cancel->isVisible();
        confirmShown = confirm->isVisible();
        clickChild(box, "closeButton");
    });
    EXPECT_EQ(box->run("Busy", "Please wait", "", "", nullptr), -1);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(confirmShown);

    const QPixmap red = filled(Qt::red);
    whenShown(box, [&] { clickChild(box, "cancelButton"); });
    box->run("Delete", "Sure?", "Delete", "Cancel", &red);
    EXPECT_NE(shownIcon(box), first);
}

// A real worker thread asks; the GUI thread stays free and answers.
TEST_F(DialogQuestionBox, WorkerThreadGetsTheAnswerWithoutDeadlock)
{
    struct Case {
        std::string how;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{{"confirm", true}, {"cancel", false},
                                           {"queuedAccept", true}, {"queuedReject", false}}) {
        SCOPED_TRACE(c.how);
        std::atomic<int> answer{-1};
        QString shownMessage;
        bool workerWaited = false;

        // The box runs its own modal loop once the queued call arrives, so
        // the answer is given from a timer inside that loop.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!box->isVisible())
                return;
            poll.stop();
            shownMessage = child<QLabel>(box, "messageLabel")->text();
            workerWaited = answer.load() == -1;
            if (c.how == "confirm") {
                clickChild(box, "confirmButton");
            } else if (c.how == "cancel") {
                clickChild(box, "cancelButton");
            } else {
                // The closing signals may come from any thread.
                std::thread other([&] {
                    if (c.how == "queuedAccept")
                        emit box->queuedAccept();
                    else
                        emit box->queuedReject();
                });
                other.join();
            }
        });
        poll.start();

        std::unique_ptr<QThread> worker(QThread::create([&] {
            answer = box->askFromThread("Image exists", "Replace the image?", "Replace", "Skip")
                         ? 1
                         : 0;
        }));
        worker->start();
        const bool answered = waitFor([&] { return answer.load() != -1; });
        if (!answered)
            worker->requestInterruption();
        worker->wait();
        ASSERT_TRUE(answered);
        EXPECT_EQ(shownMessage, "Replace the image?");
        EXPECT_TRUE(workerWaited) << "the worker must wait for the user";
        EXPECT_EQ(answer.load(), c.expected ? 1 : 0);
        EXPECT_TRUE(box->answerReady.load());
        EXPECT_EQ(box->answerAccepted, c.expected);
        EXPECT_FALSE(box->isVisible());
    }
}

// answerReady stays set until the next accept or reject clears it.
TEST_F(DialogQuestionBox, AnswerReadyClearedByNextEnding)
{
    box->titleText = "T";
    box->messageText = "M";
    box->confirmText = "Yes";
    box->cancelText = "No";
    whenShown(box, [&] { clickChild(box, "confirmButton"); });
    box->showDlg();
    EXPECT_TRUE(box->answerReady.load());
    EXPECT_TRUE(box->answerAccepted);

    bool readyDuringNextRun = false;
    whenShown(box, [&] {
        readyDuringNextRun = box->answerReady.load();
        clickChild(box, "cancelButton");
    });
    box->run("Again", "Again?", "Yes", "No", nullptr);
    EXPECT_TRUE(readyDuringNextRun);
    EXPECT_FALSE(box->answerReady.load());
}

TEST_F(DialogQuestionBox, AskFromGuiThreadRunsDirectly)
{
    whenShown(box, [&] { clickChild(box, "confirmButton"); });
    EXPECT_TRUE(box->askFromThread("Quit", "Quit now?", "Quit", "Cancel"));
    whenShown(box, [&] { clickChild(box, "closeButton"); });
    EXPECT_FALSE(box->askFromThread("Quit", "Quit now?", "Quit", "Cancel"));
}

// A worker asked to stop while the question is open stops waiting, so a
// screen joining its thread at shutdown does not hang.
TEST_F(DialogQuestionBox, InterruptedWorkerStopsWaiting)
{
    std::atomic<int> answer{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = box->askFromThread("Quit", "Quit now?", "Quit", "Cancel") ? 1 : 0;
    }));
    bool finishedWhileOpen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!box->isVisible())
            return;
        poll.stop();
        worker->requestInterruption();
        finishedWhileOpen = worker->wait(5000);
        clickChild(box, "confirmButton");
    });
    poll.start();
    worker->start();
    ASSERT_TRUE(waitFor([&] { return worker->isFinished(); }));
    EXPECT_TRUE(finishedWhileOpen);
    EXPECT_EQ(answer.load(), 0);
}

namespace {

// The texts of each showing of the box, taken as it comes up.
class ShowingRecorder : public QObject
{
public:
    explicit ShowingRecorder(wxDialogQuestionBox* box) : m_box(box) { box->installEventFilter(this); }
    ~ShowingRecorder() override { m_box->removeEventFilter(this); }

    struct Showing
    {
        QString title;
        QString message;
        QString confirm;
    };
    std::vector<Showing> shown;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::Show)
            shown.push_back({child<QLabel>(m_box, "titleLabel")->text(), child<QLabel>(m_box, "messageLabel")->text(),
                             child<QPushButton>(m_box, "confirmButton")->text()});
        return false;
    }

private:
    wxDialogQuestionBox* m_box;
};

} // namespace

// A gives up while its question is open and B asks at once; the user's
// click on A's box must not answer B, and B's question comes up with B's
// own texts.
TEST_F(DialogQuestionBox, GivenUpQuestionNeverAnswersOrTitlesTheNextOne)
{
    ShowingRecorder recorder(box);
    std::atomic<int> answerB{-1};
    std::unique_ptr<QThread> a(QThread::create(
        [&] { box->askFromThread("Replace image?", "a.png exists", "Replace", "Skip"); }));
    std::unique_ptr<QThread> b;

    QTimer poll;
    poll.setInterval(5);
    size_t handled = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!box->isVisible() || recorder.shown.size() == handled)
            return;
        ++handled;
        if (recorder.shown.back().title == "Replace image?") {
            a->requestInterruption();
            ASSERT_TRUE(a->wait(5000));
            b.reset(QThread::create([&] {
                answerB = box->askFromThread("Delete image?", "b.png goes", "Delete", "Keep") ? 1 : 0;
            }));
            b->start();
            QThread::msleep(50);  // B hands its question over while A's box is still up
            clickChild(box, "confirmButton");
        } else {
            QThread::msleep(50);  // B may look for its answer while its own box is up
            clickChild(box, "cancelButton");
        }
    });
    poll.start();
    a->start();
    const bool answered = waitFor([&] { return answerB.load() != -1; });
    poll.stop();
    if (b) {
        if (!answered)
            b->requestInterruption();
        b->wait();
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(answerB.load(), 0) << "B got the answer given to A's question";
    ASSERT_EQ(recorder.shown.size(), 2u);
    EXPECT_EQ(recorder.shown[0].title, "Replace image?");
    EXPECT_EQ(recorder.shown[0].message, "a.png exists");
    EXPECT_EQ(recorder.shown[1].title, "Delete image?");
    EXPECT_EQ(recorder.shown[1].message, "b.png goes");
    EXPECT_EQ(recorder.shown[1].confirm, "Delete");
    EXPECT_TRUE(waitFor([&] { return !box->isVisible(); }));
}

// A question whose asker gave up before the GUI thread got to it never
// comes up; the next asker's comes up once.
TEST_F(DialogQuestionBox, QuestionGivenUpBeforeItCameUpIsNeverShown)
{
    ShowingRecorder recorder(box);
    std::unique_ptr<QThread> a(QThread::create(
        [&] { box->askFromThread("Replace image?", "a.png exists", "Replace", "Skip"); }));
    a->start();
    QThread::msleep(50);  // the GUI thread is busy: A's question waits
    a->requestInterruption();
    ASSERT_TRUE(a->wait(5000));

    std::atomic<int> answerB{-1};
    std::unique_ptr<QThread> b(QThread::create(
        [&] { answerB = box->askFromThread("Delete image?", "b.png goes", "Delete", "Keep") ? 1 : 0; }));
    b->start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (box->isVisible())
            clickChild(box, "confirmButton");
    });
    poll.start();
    const bool answered = waitFor([&] { return answerB.load() != -1; });
    if (!answered)
        b->requestInterruption();
    b->wait();
    // Whatever else was queued has come up by now.
    QTest::qWait(50);
    poll.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answerB.load(), 1);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].title, "Delete image?");
    EXPECT_EQ(recorder.shown[0].message, "b.png goes");
}

// By keys: Tab goes left to right (Cancel, then Confirm); Return presses the
// button that has the focus, and Confirm when none has; Escape answers as
// Cancel does.
TEST_F(DialogQuestionBox, KeysGoInReadingOrderAndReturnPressesTheFocusedButton)
{
    auto* cancel = box->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QWidget* close = box->findChild<QWidget*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(cancel && confirm && close);
    struct Case {
        const char* name;
        int key;
        QWidget* focus;
        int result;
    };
    const Case cases[] = {
        {"Return on the close cross", Qt::Key_Return, close, 1},
        {"Return on Cancel", Qt::Key_Return, cancel, 0},
        {"Return on Confirm", Qt::Key_Return, confirm, 1},
        {"Escape answers as Cancel does", Qt::Key_Escape, confirm, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList chain;
        // A key that changed nothing leaves the box open: end it apart. The
        // timer is this case's own, so it never reaches a later box.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, box, [open = box] {
            if (open->isVisible())
                open->done(-2);
        });
        whenShown(box, [&] {
            for (QWidget* w = close->nextInFocusChain(); w && w != close && chain.size() < 20; w = w->nextInFocusChain())
                if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
                    chain << w->objectName();
            c.focus->setFocus();
            QTest::keyClick(c.focus, static_cast<Qt::Key>(c.key));
            if (box->isVisible())
                giveUp.start(500 * kSanitizerTimeScale);
        });
        EXPECT_EQ(box->run("Discard changes", "Unsaved changes will be lost", "Discard", "Cancel", nullptr),
                  c.result);
        EXPECT_EQ(chain, QStringList({"cancelButton", "confirmButton"}));
    }
}

// The adopted box has no window modality of its own: it takes the keyboard
// as it opens, Tab stays among its buttons, keys and shortcuts meant for the
// window behind reach the box instead, and the focus goes back to where it
// was once the box is answered.
TEST_F(DialogQuestionBox, KeepsTheKeyboardWhileOpenAndGivesItBack)
{
    auto* field = new QLineEdit(&host);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &host);
    behind->move(0, 40);
    field->show();
    behind->show();
    int behindPressed = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindPressed; });
    int shortcutsFired = 0;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &host);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutsFired; });
    QApplication::setActiveWindow(&host);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));

    struct Case {
        const char* name;
        int key;
        bool toTheWindowBehind;  // sent where the focus was before the box
        int result;
    };
    const Case cases[] = {
        {"Return presses the focused Confirm", Qt::Key_Return, false, 1},
        {"Escape answers as Cancel", Qt::Key_Escape, false, 0},
        {"Space sent behind presses the box's button, not the one behind", Qt::Key_Space, true, 1},
        {"Escape sent behind closes the box", Qt::Key_Escape, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* focusAtOpen = nullptr;
        QSet<QWidget*> tabbed;
        bool tabLeftTheBox = false;
        // This case's own timer, so it never reaches a later box or test.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, box, [open = box] {
            if (open->isVisible())
                open->done(-2);
        });
        whenShown(box, [&] {
            focusAtOpen = QApplication::focusWidget();
            // Round and round: every stop is one of the box's own.
            for (int i = 0; i < 7; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                tabLeftTheBox = tabLeftTheBox || !now || !box->isAncestorOf(now);
                tabbed.insert(now);
            }
            for (int i = 0; i < 7; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            // The window's own shortcut waits.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
            QTest::keyClick(c.toTheWindowBehind ? static_cast<QWidget*>(behind) : QApplication::focusWidget(),
                            static_cast<Qt::Key>(c.key));
            giveUp.start(500 * kSanitizerTimeScale);
        });
        EXPECT_EQ(box->run("Log Out OxelUI", "Are you sure?", "Log Out", "Cancel", nullptr), c.result);
        EXPECT_EQ(focusAtOpen, box->findChild<QPushButton*>(QStringLiteral("confirmButton")))
            << "the box opens with the focus on its default button";
        EXPECT_FALSE(tabLeftTheBox);
        EXPECT_TRUE(tabbed.contains(box->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
        EXPECT_EQ(shortcutsFired, 0);
        EXPECT_EQ(behindPressed, 0);
        EXPECT_EQ(QApplication::focusWidget(), field) << "the focus is back where it was";
    }
}
