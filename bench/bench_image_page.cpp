// The gallery's page query with its count on one imageset of 100,000 images
// and 300,000 ROIs: first, middle and last page of every filter, each shown
// against the first unfiltered page, with the ids of the filter kept (warm),
// right after a change of the store (cold), and as the plain statements.
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/Schema.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 100000;
constexpr int kRoisPerAnnotatedImage = 5;
constexpr int kPageSize = 100;
int g_imagesetId = 0;

// 60,000 images carry 5 ROIs each (300,000); a quarter of those are
// "Scratch", the rest "OK" or "Dent".
void fillStore()
{
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('s', 'S', datetime('now'), 'Local', 'Editor')");
    db.exec("INSERT INTO imagesets (key, name, session_id, date) VALUES ('i', 'I', 1, datetime('now'))");
    g_imagesetId = static_cast<int>(db.getLastInsertRowid());
    db.exec("INSERT INTO roi_groups (key, name, imageset_id, is_prediction, hide) VALUES ('g', 'Component', 1, 0, 0)");
    const char* states[] = {"OK", "Scratch", "Dent"};
    for (int i = 0; i < 3; ++i) {
        SQLite::Statement st(db, "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, ?, datetime('now'), 1, '#fff')");
        st.bind(1, newKey());
        st.bind(2, states[i]);
        st.exec();
    }
    SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, channel) "
                                "VALUES (?, ?, 'h', ?, ?, ?, ?, datetime('now'), 640, 480, 4)");
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, is_whole_image_roi, date) "
                              "VALUES (?, 'Roi 1', ?, 1, '', '', 0, 0, 0, datetime('now'))");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, '4', 'POLYGON((0 0,10 0,10 10,0 10,0 0))', ?, datetime('now'))");
    SQLite::Statement link(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
    for (int i = 1; i <= kImages; ++i) {
        const std::string key = newKey();
        const std::string name = "part_" + std::to_string(i) + ".jpg";
        const std::string path = "./sessions/ses_1/ist_1/img_" + key + "/" + name;
        image.bind(1, key);
        image.bind(2, name);
        image.bind(3, path);
        image.bind(4, path);
        image.bind(5, g_imagesetId);
        image.bind(6, i % 4);
        image.exec();
        image.reset();
        const int imageId = static_cast<int>(db.getLastInsertRowid());
        if (i % 5 >= 3)
            continue;
        for (int r = 0; r < kRoisPerAnnotatedImage; ++r) {
            roi.bind(1, newKey());
            roi.bind(2, imageId);
            roi.exec();
            roi.reset();
            const long long roiId = db.getLastInsertRowid();
            geometry.bind(1, newKey());
            geometry.bind(2, static_cast<int64_t>(roiId));
            geometry.exec();
            geometry.reset();
            link.bind(1, static_cast<int64_t>(roiId));
            link.bind(2, i % 4 == 0 ? 2 : 1 + 2 * (r % 2));
            link.exec();
            link.reset();
        }
    }
    tx.commit();
}

struct Filter
{
    const char* name;
    const char* pattern;
    int assign;
    int status;
    bool byState;
};

const Filter kFilters[] = {
    {"all", "%%", -1, 0, false},
    {"annotated", "%%", -1, 1, false},
    {"not annotated", "%%", -1, 2, false},
    {"status 3", "%%", -1, 3, false},
    {"by state Scratch", "%Scratch%", -1, 0, true},
    {"by state + annotated", "%Dent%", -1, 1, true},
    {"name search", "%_12%", -1, 0, false},
    {"name search + annotated", "%_12%", -1, 1, false},
    {"assign 1", "%%", 1, 0, false},
    {"assign 1 + not annotated", "%%", 1, 2, false},
    {"assign 2 + by state Dent", "%Dent%", 2, 0, true},
};

struct Timing
{
    double page = 0, count = 0;
    double total() const { return page + count; }
};

Timing runPage(const Filter& f, int offset, bool plain = false)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<ImageRecord*> page = plain
        ? queryImagesPagePlain(g_imagesetId, f.pattern, f.assign, f.status, kPageSize, offset, f.byState)
        : queryImagesPage(g_imagesetId, f.pattern, f.assign, f.status, kPageSize, offset, f.byState);
    const auto middle = std::chrono::steady_clock::now();
    const int total = plain ? countImagesPagePlain(g_imagesetId, f.assign, f.status, f.pattern, f.byState)
                            : countImagesPage(g_imagesetId, f.assign, f.status, f.pattern, f.byState);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(total);
    for (ImageRecord* r : page)
        delete r;
    return {std::chrono::duration<double, std::milli>(middle - start).count(),
            std::chrono::duration<double, std::milli>(end - middle).count()};
}

// A write that changes no value but counts as a change, as any edit of the
// store does: the kept id lists are dropped, the next page searches afresh.
void touchStore()
{
    execSql("UPDATE images SET assign_type = assign_type WHERE id = 1");
}

// The same for a ROI: a state search reads afresh too.
void touchRois()
{
    execSql("UPDATE rois SET name = name WHERE id = 1");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    // What the connection's page cache would change: OXEL_BENCH_MMAP_MB maps
    // that much of the file (the program's connection runs with SQLite's
    // defaults).
    if (const char* mb = std::getenv("OXEL_BENCH_MMAP_MB")) {
        LocalDbLock lock;
        localDatabase().exec("PRAGMA mmap_size=" + std::to_string(std::atoll(mb) * 1024 * 1024));
        localDatabase().exec("PRAGMA cache_size=-" + std::to_string(std::atoll(mb) * 1024));
        std::printf("connection: mmap_size and cache_size %s MiB\n", mb);
    }
    const auto fillStart = std::chrono::steady_clock::now();
    fillStore();
    std::printf("store: %d images, %d ROIs, filled in %.1f s\n", kImages,
                kImages / 5 * 3 * kRoisPerAnnotatedImage,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count());

    struct Page
    {
        std::string label;
        Filter filter;
        int offset;
    };
    std::vector<Page> pages;
    for (const Filter& f : kFilters) {
        const int total = countImagesPage(g_imagesetId, f.assign, f.status, f.pattern, f.byState);
        const int pageCount = std::max(1, (total + kPageSize - 1) / kPageSize);
        const int offsets[] = {0, (pageCount / 2) * kPageSize, (pageCount - 1) * kPageSize};
        const char* where[] = {"first", "middle", "last"};
        for (int i = 0; i < 3; ++i)
            pages.push_back({std::string(f.name) + " (" + std::to_string(total) + ") " + where[i],
                             f, offsets[i]});
    }

    for (const Page& p : pages) {
        benchmark::RegisterBenchmark(("page+count/" + p.label).c_str(), [p](benchmark::State& state) {
            runPage(p.filter, p.offset);
            for (auto _ : state)
                state.SetIterationTime(runPage(p.filter, p.offset).total() / 1000.0);
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Medians in one run. warm: the filter's ids are kept (paging, or the
    // count after its page); cold: the first page after a change of the
    // store or of the filter; plain: the single statements of the page and
    // its count, which search on every call.
    enum class Mode { Warm, Cold, ColdRois, Plain };
    auto median = [](const Page& p, Mode mode, int runs) {
        std::vector<Timing> t;
        runPage(p.filter, p.offset, mode == Mode::Plain);
        for (int i = 0; i < runs; ++i) {
            if (mode == Mode::Cold)
                touchStore();
            else if (mode == Mode::ColdRois)
                touchRois();
            t.push_back(runPage(p.filter, p.offset, mode == Mode::Plain));
        }
        std::sort(t.begin(), t.end(), [](const Timing& a, const Timing& b) { return a.total() < b.total(); });
        return t[t.size() / 2];
    };
    const double warmBase = median(pages.front(), Mode::Warm, 15).total();
    const double coldBase = median(pages.front(), Mode::Cold, 15).total();
    std::printf("\nbase, first unfiltered page with its count: warm %.2f ms, cold %.2f ms\n", warmBase, coldBase);
    // cold ms: after a change of an image row; ROI ms: after a change of a
    // ROI row, which drops the kept images of the state patterns too.
    std::printf("%-44s %8s %8s %8s %8s %8s %8s %8s %s\n", "page (matching images)", "warm ms", "ratio",
                "cold ms", "ratio", "page ms", "ROI ms", "plain ms", "goal < 50 ms");
    bool allUnder = true;
    double worstWarm = 0, worstCold = 0, worstColdRois = 0;
    for (const Page& p : pages) {
        const double warm = median(p, Mode::Warm, 15).total();
        const Timing cold = median(p, Mode::Cold, 7);
        const double plain = median(p, Mode::Plain, 3).total();
        const double coldRois = median(p, Mode::ColdRois, 5).total();
        worstColdRois = std::max(worstColdRois, coldRois);
        const bool under = warm < 50.0 && cold.total() < 50.0;
        allUnder = allUnder && under;
        worstWarm = std::max(worstWarm, warm);
        worstCold = std::max(worstCold, cold.total());
        std::printf("%-44s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %s\n", p.label.c_str(), warm, warm / warmBase,
                    cold.total(), cold.total() / coldBase, cold.page, coldRois, plain, under ? "ok" : "OVER");
    }
    std::printf("slowest page right after a ROI change: %.2f ms\n", worstColdRois);
    std::printf("slowest: warm %.2f ms, cold %.2f ms; every page under 50 ms: %s\n", worstWarm, worstCold,
                allUnder ? "yes" : "no");
    closeLocalDatabase();
    return 0;
}
