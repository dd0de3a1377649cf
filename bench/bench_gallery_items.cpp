// The gallery's items page on one imageset of 100,000 images (60,000 with
// five ROIs each): going to the first, middle and last page of each filter,
// from the click to the painted table, against the page query and its count
// alone.
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/GalleryStore.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "widgets/wxCheckBox.h"
#include "storage/ImageRows.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxSearchBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 100000;

// Fills a fresh database through plain SQL. The literal ids (session 1, imageset 1, group 1,
// states 1 to 3) hold only because these are the first rows of their tables, so it can run once
// per database. No image file is written; the paths lead nowhere.
void fillStore()
{
    // One transaction spans the million or so inserts. Without it SQLite would commit each row on
    // its own and the filling would take far longer than the measurements.
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    const std::string sessionKey = newKey();
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('" + sessionKey
            + "', 'Bench', datetime('now'), 'Local', 'Editor')");
    QDir().mkpath(QString::fromStdString(sessionFolderPath(1)));
    db.exec("INSERT INTO imagesets (key, name, session_id, date) VALUES ('" + newKey()
            + "', 'Large', 1, datetime('now'))");
    db.exec("INSERT INTO roi_groups (key, name, imageset_id, is_prediction, hide) VALUES ('g', 'Component', 1, 0, 0)");
    for (const char* state : {"OK", "Scratch", "Dent"})
        db.exec(std::string("INSERT INTO states (key, name, date, group_id, state_color) VALUES ('") + newKey()
                + "', '" + state + "', datetime('now'), 1, '#fff')");
    // The four statements are compiled once and used again for each row. SQLite accepts new
    // bindings only after a reset, hence the bind, exec, reset order throughout the loop.
    SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, "
                                "width, height, channel) VALUES (?, ?, 'h', ?, ?, 1, ?, datetime('now'), 640, 480, 4)");
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, "
                              "is_approved, is_whole_image_roi, date) VALUES (?, 'Roi 1', ?, 1, '', '', 0, 0, 0, "
                              "datetime('now'))");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, '4', "
                                   "'POLYGON((0 0,10 0,10 10,0 10,0 0))', ?, datetime('now'))");
    SQLite::Statement link(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
    for (int i = 1; i <= kImages; ++i) {
        const std::string key = newKey();
        const std::string name = "part_" + std::to_string(i) + ".jpg";
        const std::string path = "./sessions/ses_1/ist_1/img_" + key + "/" + name;
        image.bind(1, key);
        image.bind(2, name);
        image.bind(3, path);
        image.bind(4, "./sessions/ses_1/ist_1/img_" + key + "/th_" + name);
        // Runs through 0 to 3, so each assign type gets 25,000 images.
        image.bind(5, i % 4);
        image.exec();
        image.reset();
        // Has to be read before the ROI inserts below, which change the last row id of the
        // connection.
        const long long imageId = db.getLastInsertRowid();
        // Remainders 3 and 4 leave an image without ROIs: 3, 4, 8, 9 and so on, 40,000 in all. The
        // other 60,000 go on to the inner loop.
        if (i % 5 >= 3)
            continue;
        for (int r = 0; r < 5; ++r) {
            roi.bind(1, newKey());
            roi.bind(2, static_cast<int64_t>(imageId));
            roi.exec();
            roi.reset();
            const long long roiId = db.getLastInsertRowid();
            geometry.bind(1, newKey());
            geometry.bind(2, static_cast<int64_t>(roiId));
            geometry.exec();
            geometry.reset();
            link.bind(1, static_cast<int64_t>(roiId));
            // State ids follow the insert order: 1 OK, 2 Scratch, 3 Dent. An image whose number
            // divides by 4 gets Scratch on all five ROIs, the others get 1, 3, 1, 3, 1. In each
            // run of 20 images three have both ROIs and Scratch, so 15,000 images carry that
            // state.
            link.bind(2, i % 4 == 0 ? 2 : 1 + 2 * (r % 2));
            link.exec();
            link.reset();
        }
    }
    tx.commit();
    setActiveSession(sessionKey, "Bench");
}

// One setting of the page's filter controls, applied by applyFilter in main. With byState set, the
// search text is meant for state names instead of image names.
struct Filter
{
    const char* name;
    int setIndex;       // set combo: 0 all, 1 train, 2 test, 3 unassigned
    const char* status; // status combo text
    const char* search;
    bool byState;
};

const Filter kFilters[] = {
    {"all", 0, "All Statuses", "", false},
    {"annotated", 0, "Annotated", "", false},
    {"not annotated", 0, "Not Annotated", "", false},
    {"train", 1, "All Statuses", "", false},
    {"by state Scratch", 0, "All Statuses", "Scratch", true},
    {"name search", 0, "All Statuses", "_12", false},
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    fillStore();

    // The window is shown because repaint does nothing on a widget that is not visible.
    QWidget window;
    window.resize(1996, 1080);
    window.show();
    auto* screen = new oxel_train_gui::GalleryScreen(&window, "scn_gallery");
    screen->resizeToParent();
    screen->showScreen();
    screen->activate(false);
    // Opens the imageset through its tile, as a user would, so that the items page and its model
    // are set up before the filters are used.
    screen->parts().folders->slotGoToPageItemsView(screen->parts().folders->tiles().first());
    QCoreApplication::processEvents();
    oxel_gui::ImageModel* model = screen->parts().items->model();

    // Resets first, so that nothing of the previous filter stays in a control that this one leaves
    // at its default. The events are processed at the end, to keep work posted by the controls out
    // of the timings that follow.
    auto applyFilter = [&](const Filter& f) {
        screen->parts().items->resetItemFilters();
        screen->parts().items->searchStatesBox()->setChecked(f.byState);
        screen->parts().items->itemSearch()->setText(QString::fromUtf8(f.search));
        screen->parts().items->setFilterCombo()->setCurrentIndex(f.setIndex);
        screen->parts().items->statusFilterCombo()->setCurrentText(QString::fromUtf8(f.status));
        screen->parts().items->updateItemView();
        QCoreApplication::processEvents();
    };

    // Each filter is applied once at registration, because the labels need its total and the
    // targets its page count.
    for (const Filter& f : kFilters) {
        applyFilter(f);
        const int pages = model->pageCount();
        // Pages count from 1. Seven pages give 1, 4 and 7; a single page gives 1 three times.
        const int targets[] = {1, (pages + 1) / 2, pages};
        const char* where[] = {"first", "middle", "last"};
        for (int i = 0; i < 3; ++i) {
            const std::string label = std::string(f.name) + " (" + std::to_string(model->total()) + ") " + where[i];
            const int target = targets[i];
            // The click on a page number: the load, the count, the paging bar
            // and the painted rows (every cell the view asks for).
            benchmark::RegisterBenchmark(("go to page/" + label).c_str(), [=, &applyFilter](benchmark::State& state) {
                // The benchmarks run long after this loop has ended, when the last filter of the
                // table is in force, so each one sets its own again. f is captured as a copy,
                // while applyFilter is a reference to the local of main, which is still alive
                // then.
                applyFilter(f);
                for (auto _ : state) {
                    // Moves off the target before the clock starts, so that the timed call is a
                    // real change of page: from page 2 when the target is 1, otherwise from page
                    // 1.
                    screen->parts().items->onPageChanged(target == 1 ? 2 : 1);
                    QElapsedTimer clock;
                    clock.start();
                    screen->parts().items->onPageChanged(target);
                    // repaint paints before it returns. With update the painting would be posted
                    // and fall outside the measured time.
                    screen->parts().items->table()->viewport()->repaint();
                    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
                    QCoreApplication::processEvents();
                }
            })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
            benchmark::RegisterBenchmark(("query+count/" + label).c_str(), [=, &applyFilter](benchmark::State& state) {
                applyFilter(f);
                // Puts the model on the same page as the run above. The queries below take the
                // filters and the page size from it.
                model->goToPage(target);
                for (auto _ : state) {
                    QElapsedTimer clock;
                    clock.start();
                    // The offset counts the rows before the page: with 50 rows to a page, page 3
                    // skips 100.
                    std::vector<ImageRecord*> page =
                        loadImagesPage(1, model->searchPattern(), model->assignTypeFilter(), model->statusFilter(),
                                       model->pageSize(), (target - 1) * model->pageSize(), model->isSearchByState());
                    benchmark::DoNotOptimize(countImagesPage(1, model->assignTypeFilter(), model->statusFilter(),
                                                                 model->searchPattern(), model->isSearchByState()));
                    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
                    // The records belong to the caller. They are freed after the clock has been
                    // read, so the cost of deleting them is not counted.
                    for (ImageRecord* r : page)
                        delete r;
                }
            })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The screen is deleted while its window still exists.
    delete screen;
    return 0;
}
