/*
 * Prepares a GenAI screen for tests and gives them ways to look at what it did. SetUp readies
 * certificate trust, the local database and the login; a test must then call makeScreen before it
 * uses any accessor, since the screen, its parts and both spies exist only from then on. Results
 * are checked from two sides: the requests recorded by main and the signals caught by the spies.
 */
#pragma once
#include "core/LoginState.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIPackages.h"
#include "genai/GenAIScreen.h"
#include "genai/GenAISourceData.h"
#include "genai/GenAITaskFlow.h"
#include "genai/GenAIWizards.h"
#include "storage/Schema.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"

#include <QSignalSpy>
#include <QWidget>

#include <memory>

// The GenAI screen in a host window of its own, against the HTTPS test
// server, with spies on its notifications and lock requests.
class GenAIScreenFixture : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        LoginState.token = "tok-g";
        LoginState.user_key = "u1";
    }
    void TearDown() override
    {
        // Host is the screen's parent, so resetting host deletes the screen and the raw pointer
        // only needs clearing. The spies go first, while their sender still exists, and the
        // database closes after the screen is gone.
        notices.reset();
        locks.reset();
        screen = nullptr;
        host.reset();
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    oxel_train_gui::GenAIScreen& makeScreen(QSize parentSize = QSize(1920, 1080))
    {
        host = std::make_unique<QWidget>();
        host->resize(parentSize);
        screen = new oxel_train_gui::GenAIScreen(host.get());
        screen->resizeToParent();
        notices = std::make_unique<QSignalSpy>(
            screen, qOverload<QString, bool, int, QString>(&oxel_train_gui::GenAIScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen, &oxel_train_gui::GenAIScreen::signalRequestLockScreen);
        return *screen;
    }

    // The screen's parts, as the tests reach them.
    oxel_train_gui::GenAILibraryPage& library() const { return *screen->parts().library; }
    oxel_train_gui::GenAITaskFlow& tasks() const { return *screen->parts().tasks; }
    oxel_train_gui::GenAIWizards& wizards() const { return *screen->parts().wizards; }
    oxel_train_gui::GenAIPackages& packages() const { return *screen->parts().packages; }
    oxel_train_gui::GenAISourceData& sources() const { return *screen->parts().sources; }

    // Matches the whole path and keeps repeats in recorded order, so a test can check the sequence
    // of calls as well as their number.
    QList<testserver::RecordedRequest> requestsOf(const QString& path) const
    {
        QList<testserver::RecordedRequest> out;
        for (const auto& r : main.requests())
            if (r.path == path)
                out << r;
        return out;
    }
    int requestsTo(const QString& path) const { return requestsOf(path).size(); }
    // The latest lock request decides. The emptiness check comes first because last() needs at
    // least one entry.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }
    bool noticeShown(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }

    std::unique_ptr<QWidget> host;
    oxel_train_gui::GenAIScreen* screen = nullptr;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
};
