// Opening the GenAI defect library: 200 learned defects whose source
// imagesets hold 10,000 images each (2,000,000 image rows in local.db), every
// card showing the first image of its imageset. One opening is the screen's
// request to a loopback server, the 200 cards built with their pictures, the
// grid laid out and painted. The store is as an import leaves it (each image
// with its 256-pixel thumbnail); the opening is timed again with the
// thumbnails gone, when the cards read the camera images at their size. The
// parts are also timed alone: the one-row lookups, the reads, the cards.
#include "core/LoginState.h"
#include "core/Settings.h"
#include "genai/DefectFolder.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIScreen.h"
#include "server/HttpClient.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "tests/testserver/TestServer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDefects = 200;
constexpr int kImagesPerSet = 10000;
// A common machine-vision sensor (5 MP).
const QSize kCameraSize(2448, 2048);

// The one link between the store and the server's reply: fillStore writes this key into the
// imageset row and defectsReply names it as the source. If the two differed, a card could not find
// its imageset.
std::string setKey(int n)
{
    return "set-" + std::to_string(n);
}

// A camera picture with some sensor noise, so that its JPEG costs about what a
// real one does; and its thumbnail as an import makes it.
QByteArray jpegOf(const QImage& picture)
{
    // The buffer writes straight into bytes, so the encoded file stays in memory and can be
    // written out many times.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

// Paints a smooth gradient and then shifts each pixel a little. The gradient alone would compress
// to far less than a photograph does.
QImage cameraPicture()
{
    QImage picture(kCameraSize, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, kCameraSize.width(), kCameraSize.height());
    gradient.setColorAt(0, QColor(40, 60, 80));
    gradient.setColorAt(1, QColor(200, 180, 120));
    QPainter p(&picture);
    p.fillRect(picture.rect(), gradient);
    // The painter has to let go of the picture before its pixels are written directly.
    p.end();
    // The fixed seed makes the same noise, and so the same JPEG size, on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y) {
        // Format_RGB32 keeps one 32-bit QRgb per pixel, which is what makes this cast valid. The
        // line is fetched once per row, not once per pixel.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // bounded(12) gives 0 to 11, so the shift lies between -6 and 5. All three channels
            // get the same one, which changes the brightness and hardly the hue. With these
            // gradient colours the values stay within 34 and 205, and the clamping matters only if
            // the colours change.
            const int n = int(random.bounded(12)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return picture;
}

void writeFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    // The write is tried only if the file opened, and a short write counts as a failure too. The
    // failure is printed and the filling goes on.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// One session, kDefects imagesets of kImagesPerSet rows each, in the order an
// import writes them; the first image of every imageset exists on disk.
void fillStore()
{
    // The picture is painted and encoded once, and the same bytes serve all imagesets. Keeping the
    // aspect ratio, a thumbnail box of 256 makes 256 x 214 out of 2448 x 2048, which is not
    // square; picturesResolved depends on that.
    const QImage picture = cameraPicture();
    const QByteArray jpeg = jpegOf(picture);
    const QByteArray thumbnail = jpegOf(picture.scaled(kIntakeThumbnailSize, kIntakeThumbnailSize,
                                                       Qt::KeepAspectRatio, Qt::SmoothTransformation));
    std::printf("camera image %dx%d: %d KB JPEG, thumbnail %d KB\n", kCameraSize.width(), kCameraSize.height(),
                int(jpeg.size() / 1024), int(thumbnail.size() / 1024));
    SQLite::Database& db = localDatabase();
    // A large page cache only while filling; the measured runs use the default.
    db.exec("PRAGMA cache_size = -200000");
    LocalTransaction tx;
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('ses-bench', 'Bench', datetime('now'), "
            "'Local', 'Editor')");
    SQLite::Statement imageset(db, "INSERT INTO imagesets (key, name, session_id, date, usage_type) "
                                   "VALUES (?, ?, 1, datetime('now'), 0)");
    SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, "
                                "width, height, channel) VALUES (?, ?, 'h', ?, ?, ?, ?, datetime('now'), ?, ?, 3)");
    // Counts from 1, so that in a fresh database the row id of an imageset equals s. main relies
    // on this when it looks up first images by s.
    for (int s = 1; s <= kDefects; ++s) {
        imageset.bind(1, setKey(s));
        imageset.bind(2, "source " + std::to_string(s));
        imageset.exec();
        imageset.reset();
        // Read before the image inserts replace the last row id. It goes into both the folder path
        // and the imageset_id of the images.
        const auto setId = static_cast<int64_t>(db.getLastInsertRowid());
        const std::string folder = imagesetFolderPath(1, int(setId));
        // The rows of one imageset are written together, so their ids are contiguous: 1 to 10,000
        // for the first imageset, from 10,001 for the second. Image 0 has the lowest id of its set
        // and is therefore the one that an order by id finds first.
        for (int i = 0; i < kImagesPerSet; ++i) {
            const std::string key = "img-" + std::to_string(s) + "-" + std::to_string(i);
            const std::string name = "part_" + std::to_string(i) + ".jpg";
            const std::string dir = folder + "/img_" + key;
            image.bind(1, key);
            image.bind(2, name);
            image.bind(3, dir + "/" + name);
            image.bind(4, dir + "/th_" + name);
            image.bind(5, setId);
            image.bind(6, i % 4);
            image.bind(7, kCameraSize.width());
            image.bind(8, kCameraSize.height());
            image.exec();
            image.reset();
            // Only this image gets its folder and files. The paths of the other rows lead nowhere,
            // which does no harm as long as cards show first images.
            if (i == 0) {
                QDir().mkpath(QString::fromStdString(dir));
                writeFile(dir + "/" + name, jpeg);
                writeFile(dir + "/th_" + name, thumbnail);
            }
        }
    }
    tx.commit();
    // A negative cache size is in KiB, so this is about 2 MB, SQLite's usual default. It is set
    // back here, before anything is measured.
    db.exec("PRAGMA cache_size = -2000");
}

// Builds the reply body once, before the server hands it out, so that making the JSON is no part
// of an opening. The objects carry no picture, so the cards have to find theirs in the local
// store.
QByteArray defectsReply()
{
    QJsonArray defects;
    for (int s = 1; s <= kDefects; ++s) {
        // The number also spreads the dates. The day stays within 1 and 28, which is valid in each
        // month: s = 200 gives month 09 and day 05.
        const QString n = QString::number(s);
        defects.append(QJsonObject{{"defect_key", "defect-" + n},
                                   {"defect_name", "Scratch " + n},
                                   {"defect_description", "Learned from source " + n},
                                   {"date", QStringLiteral("2025-%1-%2T10:00:00")
                                                .arg(1 + s % 12, 2, 10, QLatin1Char('0'))
                                                .arg(1 + s % 28, 2, 10, QLatin1Char('0'))},
                                   {"source_imageset_key", QString::fromStdString(setKey(s))},
                                   {"default_size", 200},
                                   {"max_size", 400}});
    }
    return R"({"result":"succeed","content":)" + QJsonDocument(defects).toJson(QJsonDocument::Compact) + "}";
}

// Shows how SQLite would find the first image of an imageset: by an index, or by a scan or a
// separate sort over the rows. Nothing is selected, as EXPLAIN QUERY PLAN describes the query
// without running it; column 3 holds the readable text.
void printQueryPlan()
{
    SQLite::Statement plan(localDatabase(),
                           "EXPLAIN QUERY PLAN SELECT id, path, th_path FROM images WHERE imageset_id = ? ORDER BY id LIMIT 1");
    plan.bind(1, 1);
    while (plan.executeStep())
        std::printf("first image query plan: %s\n", plan.getColumn(3).getText());
}

// The window with the screen in it, and a flag that tells when an opening is complete. The signal
// handler keeps a pointer to this object, so it must stay where it was built. The screen is a
// plain pointer that main deletes.
struct Library
{
    QWidget window;
    oxel_train_gui::GenAIScreen* screen = nullptr;
    bool loaded = false;

    Library()
    {
        window.resize(1920, 1080);
        window.show();
        screen = new oxel_train_gui::GenAIScreen(&window);
        screen->resizeToParent();
        // Starts hidden, so that the first open really shows it.
        screen->hide();
        QObject::connect(screen, &oxel_train_gui::GenAIScreen::signalHideNotification, [this] { loaded = true; });
    }

    // As a click on the screen's tab: shown, the request, the cards, the
    // painted grid. True when every card came.
    bool open()
    {
        // A screen that is already visible gets no new show event, so it is hidden first. The flag
        // is cleared before show, because a signal sent during the call would otherwise be wiped
        // out.
        screen->hide();
        loaded = false;
        screen->show();
        // If the signal does not come within 30 seconds the loop gives up, and open returns false
        // through the unset flag.
        QElapsedTimer limit;
        limit.start();
        while (!loaded && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Paints before returning, so that the painting falls inside the clock of the caller.
        window.repaint();
        return loaded && screen->parts().library->cards().size() == kDefects;
    }
};

// Tells real pictures from placeholders by their shape alone, so kCameraSize must not become
// square.
int picturesResolved(const oxel_train_gui::GenAIScreen& screen)
{
    const QList<oxel_gui::DefectFolder*>& cards = screen.parts().library->cards();
    return int(std::count_if(cards.begin(), cards.end(), [](const oxel_gui::DefectFolder* card) {
        // The placeholder is square; the camera pictures are not.
        return card->picture().width() != card->picture().height();
    }));
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Keeps debug output from adding its own time to the openings.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    initializeLocalDatabase();
    ensureSessionsFolder();

    QElapsedTimer fillClock;
    fillClock.start();
    fillStore();
    {
        // executeStep has to fetch the row before the column can be read. The braces end the
        // statement here, so no read stays open on the database.
        SQLite::Statement count(localDatabase(), "SELECT COUNT(*) FROM images");
        count.executeStep();
        std::printf("store: %d imagesets, %d image rows, filled in %.1f s\n", kDefects, count.getColumn(0).getInt(),
                    fillClock.elapsed() / 1000.0);
    }
    printQueryPlan();

    testserver::TestServer server;
    if (!server.start(testserver::TestServer::Mode::Http))
        return 1;
    // The replies are in place before the library is first opened, since the screen sends its
    // request when it is shown.
    server.setReply(QStringLiteral("/raroder/genai_get_defects"), defectsReply());
    server.setReply(QStringLiteral("/image/get_imagesets"), QByteArray(R"({"result":"succeed","content":[]})"));
    Http::plainHttpMainServerConfirmed = true;
    g_settings.base_url = "127.0.0.1";
    // The port is known only once the server has started.
    g_settings.base_port = server.port();
    LoginState.token = "token";
    LoginState.user_key = "bench";
    oxel_train_gui::GenAIScreen::sftpPort() = 9; // nothing listens: no package transfers here

    Library library;
    // One untimed opening checks that all cards arrive with their pictures, so the benchmarks do
    // not measure a half-filled grid. It also takes the costs that occur only the first time, and
    // fills the list of defects that the last benchmark copies.
    if (!library.open() || picturesResolved(*library.screen) != kDefects) {
        std::fprintf(stderr, "the library did not open with %d pictures\n", kDefects);
        return 1;
    }

    std::vector<std::string> imagePaths, thumbnailPaths;
    // Here s serves as the row id of the imageset. The paths are copied out because each record is
    // freed at the end of its turn.
    for (int s = 1; s <= kDefects; ++s) {
        std::unique_ptr<ImageRecord> first(selectFirstImageOfImageset(s));
        imagePaths.push_back(first->path);
        thumbnailPaths.push_back(first->th_path);
    }
    // Shared by both opening benchmarks; each passes its own slot for the slowest time. After a
    // failed opening the turn still runs to its end, so a wait of 30 seconds also lands in
    // *slowest and decides the exit code.
    auto timeOpenings = [&](benchmark::State& state, double* slowest) {
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            if (!library.open() || picturesResolved(*library.screen) != kDefects)
                state.SkipWithError("the library did not open with every picture");
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            *slowest = std::max(*slowest, seconds);
            state.SetIterationTime(seconds);
        }
    };

    double slowest = 0, slowestWithoutThumbnails = 0;
    benchmark::RegisterBenchmark("open library (request to painted grid)",
                                 [&](benchmark::State& state) { timeOpenings(state, &slowest); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

    benchmark::RegisterBenchmark("open library, thumbnails missing", [&](benchmark::State& state) {
        // The renaming happens outside the timed part, as timeOpenings sets its own iteration
        // times. The files must get their names back afterwards, because later benchmarks read the
        // same thumbnails.
        for (const std::string& path : thumbnailPaths)
            QFile::rename(QString::fromStdString(path), QString::fromStdString(path + ".away"));
        timeOpenings(state, &slowestWithoutThumbnails);
        for (const std::string& path : thumbnailPaths)
            QFile::rename(QString::fromStdString(path + ".away"), QString::fromStdString(path));
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

    benchmark::RegisterBenchmark("200 first-image lookups (one row each)", [](benchmark::State& state) {
        for (auto _ : state) {
            for (int s = 1; s <= kDefects; ++s) {
                // Each lookup is two queries, as the reply names an imageset by key: first the key
                // to the row, then its id to the first image.
                std::unique_ptr<ImagesetRecord> set(selectImagesetByKey(setKey(s)));
                std::unique_ptr<ImageRecord> first(selectFirstImageOfImageset(set->id));
                benchmark::DoNotOptimize(first->path);
            }
        }
    })->Unit(benchmark::kMillisecond)->Iterations(20);

    // With scaled set, the target size is given to the reader before decoding, so a JPEG can be
    // decoded at a reduced scale. size needs only the header. The expanding mode covers the box of
    // 288 x 111: 2448 x 2048 becomes 288 x 240.
    auto timeReads = [](benchmark::State& state, const std::vector<std::string>& paths, bool scaled) {
        for (auto _ : state) {
            for (const std::string& path : paths) {
                QImageReader reader(QString::fromStdString(path));
                if (scaled)
                    reader.setScaledSize(reader.size().scaled(QSize(288, 111), Qt::KeepAspectRatioByExpanding));
                benchmark::DoNotOptimize(reader.read());
            }
        }
    };
    benchmark::RegisterBenchmark("200 thumbnail reads", [&](benchmark::State& state) {
        timeReads(state, thumbnailPaths, false);
    })->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("200 camera images read at the card's size", [&](benchmark::State& state) {
        timeReads(state, imagePaths, true);
    })->Unit(benchmark::kMillisecond)->Iterations(3);

    // The cards alone: pictures that came with the reply, nothing read.
    benchmark::RegisterBenchmark("200 cards with their pictures given, laid out and painted",
                                 [&](benchmark::State& state) {
        // Works on a copy of the defects from the earlier opening. The picture is read once,
        // before the timing, and QImage shares its pixels, so the 200 defects do not hold 200
        // copies.
        std::vector<Http::DtoDefectGenAI> defects = library.screen->parts().library->defects();
        const QImage given(QString::fromStdString(thumbnailPaths.front()));
        for (Http::DtoDefectGenAI& d : defects)
            d.thumbnail = given;
        for (auto _ : state) {
            // Handed to the page directly, without the server, so that only building, laying out
            // and painting remain.
            library.screen->parts().library->slotGetDefectGenAI(defects);
            library.window.repaint();
        }
    })->Unit(benchmark::kMillisecond)->Iterations(5);

    // Takes the library's own flags out of the arguments. It must precede the run, which then
    // picks the benchmarks by those flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("slowest opening: %.0f ms (goal: under 1000 ms); with the thumbnails missing: %.0f ms\n",
                slowest * 1e3, slowestWithoutThumbnails * 1e3);
    // The screen goes before the window that holds it and before the database is closed.
    delete library.screen;
    closeLocalDatabase();
    // The exit code lets a script check the goal. Only openings with thumbnails count towards it;
    // the slower case is just printed.
    return slowest < 1.0 ? 0 : 1;
}
