// The gallery's folder page opening on a session of 1,000 imagesets, each
// with one image: the first opening composes and caches every tile picture,
// later ones load the cached "icon.png" files.
#include "core/Keys.h"
#include "core/StyleSheet.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kImagesets = 1000;

// Builds the session with its rows and picture files, using paths relative to the working
// directory, so main must change into the temporary folder and open the store first.
void fillStore()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    picture.save("source.png", "PNG");

    // One transaction covers the 2,000 inserts of the loop, which would otherwise each be
    // committed by themselves.
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    const std::string sessionKey = newKey();
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('" + sessionKey
            + "', 'Bench', datetime('now'), 'Local', 'Editor')");
    const int sessionId = static_cast<int>(db.getLastInsertRowid());
    QDir().mkpath(QString::fromStdString(sessionFolderPath(sessionId)));
    // Both statements are prepared once and reused. SQLite refuses new bindings on a statement
    // that has run and was not reset, hence the reset after each exec.
    SQLite::Statement imageset(db, "INSERT INTO imagesets (key, name, session_id, date, usage_type) "
                                   "VALUES (?, ?, ?, datetime('now'), ?)");
    SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, "
                                "date, width, height, channel) VALUES (?, 'a.png', 'h', ?, ?, ?, 1, "
                                "datetime('now'), 640, 480, 4)");
    for (int i = 0; i < kImagesets; ++i) {
        imageset.bind(1, newKey());
        imageset.bind(2, "Imageset " + std::to_string(i));
        imageset.bind(3, sessionId);
        // The usage type cycles through 0 to 3, so each value occurs 250 times.
        imageset.bind(4, i % 4);
        imageset.exec();
        imageset.reset();
        // The id has to be read before the image row is inserted, since that insert replaces the
        // last row id of the connection.
        const int imagesetId = static_cast<int>(db.getLastInsertRowid());
        const std::string key = newKey();
        const std::string folder = imagesetFolderPath(sessionId, imagesetId) + "/img_" + key;
        QDir().mkpath(QString::fromStdString(folder));
        QFile::copy("source.png", QString::fromStdString(folder + "/a.png"));
        image.bind(1, key);
        image.bind(2, folder + "/a.png");
        // The thumbnail path is only recorded; this loop copies just a.png.
        image.bind(3, folder + "/th_a.png");
        image.bind(4, imagesetId);
        image.exec();
        image.reset();
    }
    tx.commit();
    // The session becomes active only after the commit, when its rows are in the store.
    setActiveSession(sessionKey, "Bench");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    fillStore();

    // As in the program: the main window carries the dark style sheet.
    QWidget window;
    window.setStyleSheet(loadStyleSheet());
    window.resize(1996, 1080);
    window.show();
    auto* screen = new oxel_train_gui::GalleryScreen(&window, "scn_gallery");
    screen->resizeToParent();
    screen->showScreen();

    // Opening the page is the activation: the reload of every tile and the
    // layout of the grid, both on the GUI thread.
    auto open = [&] {
        // The clock is read before the event loop runs, so deleting the old tiles is not part of
        // the measured time but is done before the next opening.
        QElapsedTimer clock;
        clock.start();
        screen->activate(false);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();  // the old tiles go
        return ms;
    };
    // Opened once outside the benchmark, because only this call finds no cached pictures. Moving
    // it into the loop would mix both cases in one mean.
    const double first = open();
    std::printf("first opening (composes and caches %d pictures): %.0f ms, %d tiles\n", kImagesets, first,
                int(screen->parts().folders->tiles().size()));

    // Registered at run time because the lambda needs the screen built above. It captures open by
    // reference, so the benchmarks must run before main returns.
    benchmark::RegisterBenchmark("folder page opening, 1000 imagesets (cached pictures)",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         state.SetIterationTime(open() / 1000.0);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The screen goes while the window and the application still exist. A deleted child leaves its
    // parent's list, so the window does not delete it again.
    delete screen;
    return 0;
}
