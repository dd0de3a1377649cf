/*
 * Builds a real gallery screen for a test and replaces its modal steps with functions that record
 * what was asked and answer from the fixture's fields. A test first fills the store, then calls
 * makeScreen(), reload() and openImageset(), and after that works on the parts through the
 * accessors. The accessors dereference the screen, so they need makeScreen() before them. The
 * fields are read when a step runs, so a test can change its answers between two operations.
 */
#pragma once
#include "gallery/ImageModel.h"
#include "gallery/screen/GalleryExports.h"
#include "gallery/screen/GalleryFolderMenu.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryImageOperations.h"
#include "gallery/screen/GalleryImports.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryProcess.h"
#include "gallery/screen/GalleryRoiEdit.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/screen/GalleryServerWizards.h"
#include "gallery/screen/GalleryStateDistribution.h"
#include "gallery/wxGalleryFolder.h"
#include "tests/gallery/GalleryTestSupport.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWidget>

#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <functional>
#include <memory>
#include <vector>

// The store of GalleryStoreTest and a gallery screen in a parent of a chosen
// size whose modal steps answer from the test.
class GalleryTest : public GalleryStoreTest
{
protected:
    void TearDown() override
    {
        // The screen goes before the window: as the parent, the window would delete it and leave
        // this pointer to delete it again. The store is taken down last, when no screen can use
        // it.
        screen.reset();
        window.reset();
        GalleryStoreTest::TearDown();
    }

    // The screen inside a window of that size (the screen takes the window
    // less its bars: width - 76, height - 148).
    oxel_train_gui::GalleryScreen* makeScreen(int windowWidth = 1826, int windowHeight = 924)
    {
        window = std::make_unique<QWidget>();
        // The default size leaves the screen 1826 - 76 = 1750 by 924 - 148 = 776.
        window->resize(windowWidth, windowHeight);
        screen.reset(new oxel_train_gui::GalleryScreen(window.get(), "scn_gallery", stateDistributionSteps));
        // The replacements are set before the screen is shown, so a modal step during showing
        // would already get the test's answer.
        auto& r = screen->runners();
        r.question = [this](const QString& title, const QString& message, const QString& confirm,
                            const QString& cancel, const QPixmap*) {
            asked.push_back({title, message, confirm, cancel});
            return answer;
        };
        // Hands back the trimmed text whatever typedResult says; the caller has to judge by the
        // result.
        r.input = [this](const QString&, const QString&, const QString& initial, QString* text) {
            promptInitial = initial;
            *text = typed.trimmed();
            return typedResult;
        };
        // onMenu sees the menu before the choice is returned, so a test can inspect its entries or
        // set menuChoice there.
        r.menu = [this](oxel_gui::wxMenu* menu, QPoint) {
            lastMenu = menu;
            if (onMenu)
                onMenu(menu);
            return menuChoice;
        };
        r.wizard = [](oxel_gui::wxVirtualWizard*) {};
        // Without onDialog a dialog counts as rejected, as QDialog::Rejected is 0.
        r.dialog = [this](QDialog* dialog) { return onDialog ? onDialog(dialog) : 0; };
        window->show();
        screen->resizeToParent();
        screen->showScreen();
        return screen.get();
    }

    // The screen's parts, as the tests reach them.
    oxel_train_gui::GalleryFolderPage& folders() const { return *screen->parts().folders; }
    oxel_train_gui::GalleryFolderMenu& folderMenu() const { return *screen->parts().folderMenu; }
    oxel_train_gui::GalleryItemsPage& items() const { return *screen->parts().items; }
    oxel_train_gui::GalleryImageOperations& operations() const { return *screen->parts().operations; }
    oxel_train_gui::GalleryImports& imports() const { return *screen->parts().imports; }
    oxel_train_gui::GalleryExports& exports() const { return *screen->parts().exports; }
    oxel_train_gui::GalleryProcess& process() const { return *screen->parts().process; }
    oxel_train_gui::GalleryRoiEdit& roiEdit() const { return *screen->parts().roiEdit; }
    oxel_train_gui::GalleryServerWizards& servers() const { return *screen->parts().servers; }
    oxel_train_gui::GalleryStateDistribution& stateDistribution() const { return *screen->parts().stateDistribution; }
    oxel_train_gui::GalleryJobs& jobs() const { return *screen->parts().jobs; }
    QStackedWidget* pages() const { return screen->parts().pages; }

    // Loads the tiles as the activation does and lets the queued work run.
    void reload()
    {
        folders().slotSyncImagesets();
        QCoreApplication::processEvents();
    }

    // Opens the imageset's items page as a click on its tile does.
    void openImageset(const QString& name)
    {
        folders().slotGoToPageItemsView(tileNamed(name));
        QCoreApplication::processEvents();
    }

    // Returns null when no tile has that display name, and the first match when several do.
    oxel_gui::wxGalleryFolder* tileNamed(const QString& name) const
    {
        for (oxel_gui::wxGalleryFolder* tile : folders().tiles())
            if (tile->displayName == name)
                return tile;
        return nullptr;
    }

    // Display names in grid order (row by row), as the user reads them.
    QStringList gridOrder() const
    {
        QStringList names;
        QGridLayout* grid = folders().folderGridLayout();
        // Empty cells, other widgets and hidden tiles are passed over, so a tile that is filtered
        // out does not appear in the result.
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

    // Declared before the screen, so that the screen is destroyed first even without TearDown().
    std::unique_ptr<QWidget> window;
    std::unique_ptr<oxel_train_gui::GalleryScreen> screen;
    // The "State Distribution" pages the next screen is made with.
    oxel_train_gui::StateDistributionStepsMaker stateDistributionSteps;
    // Grows with each question; a test that counts the questions of one step clears it before that
    // step.
    std::vector<Question> asked;
    // What the question runner returns. In the delete and move tests 1 confirms, while 0 and -1
    // leave the images alone.
    int answer = 0;
    QString typed;
    int typedResult = 1;
    QString promptInitial;
    // -1 stands for a menu closed without a choice.
    int menuChoice = -1;
    // Not owned; it serves to tell which menu was shown.
    oxel_gui::wxMenu* lastMenu = nullptr;
    std::function<void(oxel_gui::wxMenu*)> onMenu;
    std::function<int(QDialog*)> onDialog;
};
