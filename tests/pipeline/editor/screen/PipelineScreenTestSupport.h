/*
 * Lets tests drive the pipeline screen and observe what it does. The fixture prepares a session,
 * builds the screen on request and records its signals in spies, while free functions reach the
 * screen's parts and answer modal dialogs. An answer has to be scheduled before the action that
 * opens the dialog, because a modal exec() keeps the caller waiting in its own event loop. The
 * notice and lock queries read the spies, so makeScreen() or shownScreen() must run first.
 */
#pragma once
#include "tests/storage/SessionStoreFixture.h"

#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/screen/PipelineCardPage.h"
#include "pipeline/editor/screen/PipelineCustomNodes.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineImportFlow.h"
#include "pipeline/editor/screen/PipelineRun.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "storage/PipelineRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

using oxel_train_gui::PipelineCardPage;
using oxel_train_gui::PipelineCustomNodes;
using oxel_train_gui::PipelineEditorPage;
using oxel_train_gui::PipelineImportFlow;
using oxel_train_gui::PipelineScreen;

// The parts of a screen that tests reach: of the screen itself, or of a
// pointer to it (raw or owning).
inline const oxel_train_gui::PipelineParts& partsOf(const PipelineScreen& s)
{
    return s.parts();
}
// Overload resolution picks the plain function for a PipelineScreen and this template for a
// pointer to one. An object of a derived class would also match here exactly and fail on the
// dereference, so pass it as a PipelineScreen reference.
template <class Pointer>
const oxel_train_gui::PipelineParts& partsOf(const Pointer& s)
{
    return (*s).parts();
}
template <class S>
PipelineCardPage* cardsOf(const S& s)
{
    return partsOf(s).cards;
}
template <class S>
PipelineEditorPage* editorOf(const S& s)
{
    return partsOf(s).editor;
}
template <class S>
oxel_train_gui::PipelineRun* runOf(const S& s)
{
    return partsOf(s).run;
}
template <class S>
PipelineCustomNodes* customNodesOf(const S& s)
{
    return partsOf(s).customNodes;
}
template <class S>
oxel_train_gui::PipelineExchangeFlows* exchangeOf(const S& s)
{
    return partsOf(s).exchange;
}
template <class S>
PipelineImportFlow* importOf(const S& s)
{
    return partsOf(s).importFlow;
}
template <class S>
QStackedWidget* pagesOf(const S& s)
{
    return partsOf(s).pages;
}

// Answers the next modal dialog once it is up: the callback gets it and
// must close it.
inline void answerModal(std::function<void(QWidget*)> answer)
{
    // The timer has no parent and ends itself once it has answered. Until then it keeps polling,
    // so without a dialog now it would answer whichever modal one comes up later.
    auto* poll = new QTimer();
    poll->setInterval(5);
    // Both captures are by value because answerModal() has returned long before the first tick.
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the answer runs: an answer that spins an event loop would otherwise be
        // called again on the next tick. deleteLater() is needed because the timer is still
        // emitting.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

// A name that matches no button clicks nothing, which leaves the dialog open.
inline void clickChildButton(QWidget* dialog, const char* name)
{
    if (auto* b = dialog->findChild<QAbstractButton*>(QLatin1String(name)))
        b->click();
}

// The answer to the text prompt: the text, then Confirm.
inline void answerPrompt(const QString& text)
{
    answerModal([text](QWidget* dialog) {
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit")))
            edit->setText(text);
        clickChildButton(dialog, "confirmButton");
    });
}

// The pipeline screen on a fresh store with an active session, with spies
// on what it asks of the main window.
class PipelineScreenTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession("Session A");
        setActiveSession(session.key, session.name);
    }
    void TearDown() override
    {
        // Reverse of SetUp: the screen goes while the session and the base fixture still exist.
        screen.reset();
        clearActiveSession();
        SessionStoreTest::TearDown();
    }

    // The fixture owns the screen, so a second call destroys the first one and starts with empty
    // spies. Signals emitted inside the constructor come too early to be recorded.
    PipelineScreen& makeScreen(QSize size = QSize(1600, 1000))
    {
        screen = std::make_unique<PipelineScreen>(nullptr);
        screen->resize(size);
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalRequestLockScreen);
        hides = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalHideNotification);
        return *screen;
    }
    // Shown as the main window does: sized, shown, activated.
    PipelineScreen& shownScreen()
    {
        makeScreen();
        screen->show();
        screen->activate(false);
        return *screen;
    }

    // Inserts the row first, then writes the graph and the executed flag with an update. A null
    // session means the fixture's own. The returned record is a copy; use stored() to see later
    // changes.
    PipelineRecord addRow(const std::string& name, const std::string& graph = "{}", const SessionRecord* in = nullptr,
                          bool executed = false)
    {
        std::unique_ptr<PipelineRecord> p(insertPipeline(name, "purpose of " + name, (in ? *in : session).key));
        EXPECT_TRUE(p);
        p->pipeline_data = graph;
        p->executed = executed;
        EXPECT_EQ(updatePipeline(p.get()), 1);
        return *p;
    }
    static std::unique_ptr<PipelineRecord> stored(const std::string& key)
    {
        return std::unique_ptr<PipelineRecord>(selectPipelineByKey(key));
    }

    // Looks through all notices so far for an exact text, whereas lastNotice() gives just the
    // newest, or an empty string if there is none.
    bool noticeShown(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }
    QString lastNotice() const { return notices->isEmpty() ? QString() : notices->last()[0].toString(); }
    // The newest request decides: after true, then false, this is false while everLocked() is
    // still true.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }
    bool everLocked() const
    {
        for (const auto& l : *locks)
            if (l[0].toBool())
                return true;
        return false;
    }
    // Names of the shown cards in grid order (row by row).
    QStringList shownNames() const;

    SessionRecord session;
    std::unique_ptr<PipelineScreen> screen;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
    std::unique_ptr<QSignalSpy> hides;
};

// Empty cells and items that are not pipeline cards are skipped. isVisibleTo() asks whether a card
// would show if the screen did, so the result also holds for a screen that was made but never
// shown.
inline QStringList PipelineScreenTest::shownNames() const
{
    QStringList names;
    QGridLayout* grid = cardsOf(screen)->cardGrid();
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QLayoutItem* item = grid->itemAtPosition(r, c))
                if (auto* card = qobject_cast<oxel_gui::PipelineFolder*>(item->widget()))
                    if (card->isVisibleTo(screen.get()))
                        names << card->getPipelineName();
    return names;
}
