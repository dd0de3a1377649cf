/*
 * Drives a real models screen against the test main server and records, through signal spies, the
 * notices and lock requests it emits. Tests usually call loadList, which sets the server's reply,
 * makes the screen if there is none and waits until the list has arrived and the lock is gone;
 * after that, rows can be read or details opened. The wait helpers and checks read the same spies,
 * so a spy that isn't cleared still answers for earlier steps.
 */
#pragma once
#include "models/ModelDetailsPage.h"
#include "models/ModelsModel.h"
#include "models/ModelsScreen.h"
#include "models/ModelsTableView.h"
#include "tests/models/ModelsTestSupport.h"

#include <QSignalSpy>

using oxel_train_gui::ModelsScreen;

// The models screen on the test main server, with spies on what it asks of
// the main window.
class ModelsScreenTest : public ModelsFixture
{
protected:
    void TearDown() override
    {
        // The screen goes first, while the local database is still open and the dialog hooks still
        // point into this fixture; the base class closes and restores both.
        screen.reset();
        ModelsFixture::TearDown();
    }

    ModelsScreen& makeScreen()
    {
        screen = std::make_unique<ModelsScreen>(nullptr);
        screen->resize(1600, 900);
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&ModelsScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &ModelsScreen::signalRequestLockScreen);
        hides = std::make_unique<QSignalSpy>(screen.get(), &ModelsScreen::signalHideNotification);
        return *screen;
    }

    // Shows the screen (or asks again) with this list on the server and
    // waits for it to arrive.
    void loadList(const QList<QJsonObject>& models)
    {
        main.setReply("/raroder/get_models_with_params", modelList(models));
        if (!screen)
            makeScreen();
        // Counted before asking, so that on a second call an earlier request can't satisfy the
        // wait below.
        const int before = requestsTo("/raroder/get_models_with_params");
        if (screen->isVisible())
            screen->requestModels();
        else
            screen->show();
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_models_with_params") > before; }));
        // A reply on its way isn't enough: the rows must be in and the lock released before a test
        // clicks.
        ASSERT_TRUE(waitUntil([&] { return int(screen->allModels().size()) == models.size() && !locked(); }));
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < screen->tableModel()->rowCount(); ++row)
            names << QString::fromStdString(screen->tableModel()->nameAt(row));
        return names;
    }
    bool noticeShown(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }
    bool waitForNotice(const QString& text, int ms = 10000)
    {
        return waitUntil([&] { return noticeShown(text); }, ms);
    }
    // The latest lock request decides; with none made yet, the screen counts as unlocked.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }

    // Opens a model's details with these iterations on the server.
    void openDetails(int row, const QByteArray& iterations)
    {
        const std::string task = screen->tableModel()->taskKeyAt(row);
        main.setReply(QString::fromStdString("/raroder/get_iterations/" + task), succeedWith(iterations));
        screen->slotShowGraphs(screen->tableModel()->index(row, 0));
        ASSERT_TRUE(waitUntil([&] { return !screen->detailsPage()->isHidden() && !locked(); }));
    }

    std::unique_ptr<ModelsScreen> screen;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
    std::unique_ptr<QSignalSpy> hides;
};
