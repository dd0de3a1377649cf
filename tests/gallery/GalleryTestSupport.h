#pragma once
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryScreen.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "tests/storage/SessionStoreFixture.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/IconRegistry.h"
#include <QSignalSpy>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A store with one active session and its folder, and a gallery screen in a
// parent of a chosen size whose modal steps answer from the test.
class GalleryTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession("Line 1");
        setActiveSession(session.key, session.name);
    }
    void TearDown() override
    {
        screen.reset();
        window.reset();
        clearActiveSession();
        SessionStoreTest::TearDown();
    }

    // The screen inside a window of that size (the screen takes the window
    // less its bars: width - 76, height - 148).
    oxel_train_gui::GalleryScreen* makeScreen(int windowWidth = 1826, int windowHeight = 924)
    {
        window = std::make_unique<QWidget>();
        window->resize(windowWidth, windowHeight);
        screen.reset(new oxel_train_gui::GalleryScreen(window.get(), "scn_gallery"));
        auto& r = screen->runners();
        r.question = [this](const QString& title, const QString& message, const QString& confirm,
                            const QString& cancel, const QPixmap*) {
            asked.push_back({title, message, confirm, cancel});
            return answer;
        };
        r.input = [this](const QString&, const QString&, const QString& initial, QString* text) {
            promptInitial = initial;
            *text = typed.trimmed();
            return typedResult;
        };
        r.menu = [this](oxel_gui::wxMenu* menu, QPoint) {
            lastMenu = menu;
            if (onMenu)
                onMenu(menu);
            return menuChoice;
        };
        r.wizard = [](oxel_gui::wxVirtualWizard*) {};
        r.dialog = [](QDialog*) { return 0; };
        window->show();
        screen->resizeToParent();
        screen->showScreen();
        return screen.get();
    }

    // Loads the tiles as the activation does and lets the queued work run.
    void reload()
    {
        screen->slotSyncImagesets();
        QCoreApplication::processEvents();
    }

    ImagesetRecord imageset(const std::string& name, int usage = 0)
    {
        ImagesetRecord r = makeImageset(session, name);
        if (usage != 0)
            execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {usage, r.id});
        r.usage_type = usage;
        return r;
    }

    // A real picture copied in as the intake does it.
    int addImage(const ImagesetRecord& set, const std::string& name = "a.png", int w = 40, int h = 30)
    {
        const std::string source = writeFile(dir.file(QStringLiteral("src/") + QString::fromStdString(name)),
                                              pictureBytes(w, h));
        std::unique_ptr<ImageRecord> image(addImageToImageset(name, source, set.id, 1));
        EXPECT_TRUE(image);
        return image ? image->id : 0;
    }

    // Image rows without files (paging and filters need no pictures):
    // "img_<n>.png", assign type from the function.
    std::vector<int> addRows(const ImagesetRecord& set, int n, std::function<int(int)> assignOf = {},
                             const std::string& stem = "img_")
    {
        std::vector<int> ids;
        LocalTransaction tx;
        for (int i = 1; i <= n; ++i) {
            const std::string name = stem + std::to_string(i) + ".png";
            ids.push_back(static_cast<int>(execInsertSql(
                "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, "
                "channel) VALUES (?, ?, 'h', ?, ?, ?, ?, datetime('now'), 10, 10, 4)",
                {newKey(), name, "./sessions/none/" + name, "./sessions/none/th_" + name, set.id,
                 assignOf ? assignOf(i) : 0})));
        }
        tx.commit();
        return ids;
    }

    // Opens the imageset's items page as a click on its tile does.
    void openImageset(const QString& name)
    {
        screen->slotGoToPageItemsView(tileNamed(name));
        QCoreApplication::processEvents();
    }

    oxel_gui::wxGalleryFolder* tileNamed(const QString& name) const
    {
        for (oxel_gui::wxGalleryFolder* tile : screen->tiles())
            if (tile->displayName == name)
                return tile;
        return nullptr;
    }

    // Display names in grid order (row by row), as the user reads them.
    QStringList gridOrder() const
    {
        QStringList names;
        QGridLayout* grid = screen->folderGridLayout();
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int col = 0; col < grid->columnCount(); ++col)
                if (QLayoutItem* item = grid->itemAtPosition(row, col))
                    if (auto* tile = qobject_cast<oxel_gui::wxGalleryFolder*>(item->widget()))
                        if (!tile->isHidden())
                            names << tile->displayName;
        return names;
    }

    struct Question
    {
        QString title, message, confirm, cancel;
    };

    SessionRecord session;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<oxel_train_gui::GalleryScreen> screen;
    std::vector<Question> asked;
    int answer = 0;
    QString typed;
    int typedResult = 1;
    QString promptInitial;
    int menuChoice = -1;
    oxel_gui::wxMenu* lastMenu = nullptr;
    std::function<void(oxel_gui::wxMenu*)> onMenu;
};
