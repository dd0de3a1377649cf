/*
 * Each iteration builds a Store, which moves the process into a temporary folder, opens a new
 * database there, writes the parent rows and keeps the ROIs in memory. The function under test
 * then writes those ROIs, and only that part is timed. The working directory, the database
 * connection and the prediction settings are process-wide, so one Store must be gone before the
 * next is built. Both sides depend on the row ids of an empty database, which start at 1.
 */
#include "core/Keys.h"
#include "core/LoginState.h"
#include "models/PredictionContext.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/Schema.h"
#include "training/prediction/TrainingWorker.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// 100,000 predicted ROIs on 1,000 images in 10 classes: storing them as the
// hidden prediction group against a plain transaction inserting the same
// rows with prepared statements, each on a fresh local.db.
namespace {

constexpr int kImages = 1000;
constexpr int kRoisPerImage = 100;

struct Store
{
    QTemporaryDir dir;
    // Read before the constructor body changes the directory. The destructor body runs before dir
    // is destroyed, so the database is closed and the folder left before it is removed.
    QString old = QDir::currentPath();
    std::vector<Http::DtoPredictionRoi> rois;
    Store()
    {
        QDir::setCurrent(dir.path());
        initializeLocalDatabase();
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        // Session 1 is the row inserted just above. The key is1 is the one storePrediction
        // selects.
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
        // One transaction for all image rows; otherwise SQLite would commit each insert on its
        // own.
        LocalTransaction t;
        for (int i = 0; i < kImages; ++i) {
            ImageRecord image(0, "img" + std::to_string(i), "i.png", "h", "", "", 1, 0, 1000, 1000, 3);
            insertImage(&image);
            for (int j = 0; j < kRoisPerImage; ++j) {
                Http::DtoPredictionRoi r;
                r.key = newKey();
                r.image_key = image.key;
                // Ten classes in turn, so ROI 57 of an image gets class7. insertPlainRows derives
                // its state ids from the same cycle.
                r.class_name = "class" + std::to_string(j % 10);
                r.class_color = "#ff0000";
                // Squares 4 wide with a gap of 1: the last one, j = 99, spans 495 to 499 and stays
                // inside the 1000 pixel image.
                const int x = j * 5;
                r.wkt = "POLYGON ((" + std::to_string(x) + " 0, " + std::to_string(x + 4) + " 0, " +
                        std::to_string(x + 4) + " 4, " + std::to_string(x) + " 4, " + std::to_string(x) + " 0))";
                rois.push_back(r);
            }
        }
        t.commit();
    }
    ~Store()
    {
        closeLocalDatabase();
        QDir::setCurrent(old);
    }
};

// The storing under test, as the training screen's worker runs it.
void storePrediction(const Store& store)
{
    predictionImagesetKey = "is1";
    predictionName = "model";
    predictionModelType = "detection";
    oxel_train_gui::TrainingWorker worker;
    // A direct call, so the slot runs on this thread and the timer covers it until it returns.
    worker.onSetPrediction(store.rois, oxel_train_gui::PredictionJob::ofCurrentPrediction(1));
}

// The same rows (group, ten states, and per ROI its row, state link and
// geometry with the same values) in one transaction of prepared statements.
void insertPlainRows(const Store& store)
{
    LocalTransaction t;
    SQLite::Database& db = localDatabase();
    execSql("INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, parent_color, "
            "date) VALUES (?, 'model', 1, 'u', '', 1, 1, '#ffff00', datetime('now'))",
            {newKey()});
    SQLite::Statement st(db, "INSERT INTO states (key, name, group_id, state_color, date) "
                             "VALUES (?, ?, 1, '#ff0000', datetime('now'))");
    // Inserted in class order into an empty table, so class c gets id c + 1, which the links below
    // count on.
    for (int c = 0; c < 10; ++c) {
        st.bind(1, newKey());
        st.bind(2, "class" + std::to_string(c));
        st.exec();
        st.reset();
    }
    const std::string date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, "
                              "is_locked, is_approved, is_whole_image_roi, date) "
                              "VALUES (?, ?, ?, 1, 'u', '', 0, 0, 0, ?)");
    // Bound once: reset() keeps bindings, so the loop sets only the first three parameters.
    roi.bind(4, date);
    SQLite::Statement link(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) "
                                   "VALUES (?, 'rect', ?, ?, datetime('now'))");
    for (size_t i = 0; i < store.rois.size(); ++i) {
        roi.bind(1, newKey());
        roi.bind(2, "Roi " + std::to_string(i + 1));
        // Images were inserted in order, so ROI 250 belongs to image 250 / 100 + 1 = 3.
        roi.bind(3, static_cast<int>(i / kRoisPerImage) + 1);
        roi.exec();
        roi.reset();
        // Read before the link and geometry inserts, because a later insert on this connection
        // replaces the value.
        const int64_t id = db.getLastInsertRowid();
        link.bind(1, id);
        link.bind(2, static_cast<int>(i % 10) + 1);
        link.exec();
        link.reset();
        geometry.bind(1, newKey());
        geometry.bind(2, store.rois[i].wkt);
        geometry.bind(3, id);
        geometry.exec();
        geometry.reset();
    }
    t.commit();
}

template <void (*Run)(const Store&)>
void measure(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the teardown can run at reset(), while the timer is paused, and
        // not at the end of the timed loop body.
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        Run(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_StorePrediction(benchmark::State& state)
{
    measure<storePrediction>(state);
}
// A fixed count keeps the library from searching for one, which would repeat the long untimed
// setup many more times.
BENCHMARK(BM_StorePrediction)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainTransaction(benchmark::State& state)
{
    measure<insertPlainRows>(state);
}
BENCHMARK(BM_PlainTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // insertPlainRows writes the same user key as a literal, so the two must change together.
    LoginState.user_key = "u";
    benchmark::Initialize(&argc, argv);
    // The first run of a process pays for growing the heap and SQLite's page
    // cache; both sides are measured after it.
    for (void (*run)(const Store&) : {storePrediction, insertPlainRows}) {
        Store store;
        run(store);
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
