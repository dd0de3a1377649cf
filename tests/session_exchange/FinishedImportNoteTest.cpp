#include "tests/session_exchange/SessionExchangeFixture.h"
#include "tests/support/TestChild.h"

#include "core/ThumbnailQueue.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "storage/ImportJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The note of an import that finished, as a crash right after its commit
// leaves it, or as a copy of the working folder taken while it ran and put
// back later: the store holds the mark of the finished import, and no start
// takes anything of what it made.

namespace {

// The child: imports OXEL_CHILD_INPUT as OXEL_CHILD_KIND ("labelme", "coco"
// or "session") into the store of its working folder; killed (as kill -9
// would) at the step OXEL_TEST_KILL_AT names.
int importInTheChild()
{
    initializeLocalDatabase();
    const QString kind = qEnvironmentVariable("OXEL_CHILD_KIND");
    const QString input = qEnvironmentVariable("OXEL_CHILD_INPUT");
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "S");
    bool ok = false;
    if (kind == QLatin1String("labelme")) {
        QStringList files;
        for (const QString& name : QDir(input).entryList({"*.json"}, QDir::Files, QDir::Name))
            files << QDir(input).filePath(name);
        ImportExport::LabelMeImporter importer;
        ok = importer.importFiles(files);
    } else if (kind == QLatin1String("coco")) {
        ImportExport::CocoImporter importer;
        ok = importer.importFiles({QDir(input).filePath("annotations.json")});
    } else {
        ImportExport::ImportWorker worker;
        QObject::connect(&worker, &ImportExport::ImportWorker::done, [&ok](bool success) { ok = success; });
        worker.work(input);
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    return ok ? 0 : 3;
}
const bool kChild = registerTestChild("import-to-its-mark", importInTheChild);

class FinishedImportNoteTest : public SessionArchiveTest
{
protected:
    // Three pictures with two triangles each, as LabelMe files or as COCO.
    void writeDataset(const QString& folder, bool coco)
    {
        QJsonArray images, annotations;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            writeFile(QDir(folder).filePath(name), pictureBytes(16, 12));
            QJsonArray shapes;
            for (int k = 0; k < 2; ++k) {
                const double x = 1 + k;
                shapes.append(QJsonObject{{"label", "spot"}, {"group_id", "Part"}, {"shape_type", "polygon"},
                                          {"points", QJsonArray{QJsonArray{x, 1}, QJsonArray{x + 4, 1}, QJsonArray{x + 4, 5}}}});
                annotations.append(QJsonObject{{"image_id", i}, {"category_id", 1},
                                               {"segmentation", QJsonArray{QJsonArray{x, 1, x + 4, 1, x + 4, 5}}}});
            }
            images.append(QJsonObject{{"id", i}, {"file_name", name}});
            if (!coco)
                writeFile(QDir(folder).filePath(QStringLiteral("p%1.json").arg(i)),
                          QJsonDocument(QJsonObject{{"imagePath", name}, {"imageData", QJsonValue::Null}, {"shapes", shapes}})
                              .toJson());
        }
        if (coco)
            writeFile(QDir(folder).filePath("annotations.json"),
                      QJsonDocument(QJsonObject{{"images", images},
                                                {"annotations", annotations},
                                                {"categories", QJsonArray{QJsonObject{{"id", 1}, {"name", "spot"}, {"supercategory", "Part"}}}}})
                          .toJson());
    }

    static int count(const char* sql)
    {
        int n = -1;
        rowaccess::forEachRow(sql, {}, [&n](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
        return n;
    }

    // What the store holds, and whether every picture its rows name is there.
    std::string held()
    {
        int missing = 0;
        rowaccess::forEachRow("SELECT path FROM images", {}, [&missing](SQLite::Statement& st) {
            missing += QFileInfo::exists(QString::fromStdString(rowaccess::columnText(st, 0))) ? 0 : 1;
        });
        return std::to_string(count("SELECT COUNT(*) FROM sessions")) + " sessions, "
               + std::to_string(count("SELECT COUNT(*) FROM imagesets")) + " imagesets, "
               + std::to_string(count("SELECT COUNT(*) FROM images")) + " images, "
               + std::to_string(count("SELECT COUNT(*) FROM rois")) + " ROIs, " + std::to_string(missing)
               + " pictures missing";
    }
};

} // namespace

// Each kind of import, killed once its mark is in the store and before its
// note is cleared: the next start keeps the import and clears the note; the
// note put back (a copy of it, taken while the import ran) takes nothing at
// the start after.
TEST_F(FinishedImportNoteTest, TheNoteOfAFinishedImportTakesNothingAtAnyStart)
{
    ASSERT_TRUE(kChild);
    const SessionRecord target = makeSession("S");
    writeDataset(outside("labelme"), false);
    writeDataset(outside("coco"), true);
    const QString archive = outside("session.zip");
    ASSERT_TRUE(exportTo(populate("Line A").id, archive));
    struct Case
    {
        const char* kind;
        QString input;
    } cases[] = {{"labelme", outside("labelme")}, {"coco", outside("coco")}, {"session", archive}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string before = held();
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_KIND", c.kind);
        env.insert("OXEL_CHILD_INPUT", c.input);
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(target.key));
        env.insert("OXEL_TEST_KILL_AT", "change-marked");
        const TestChildResult child = runTestChild("import-to-its-mark", dir.path(), env);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();
        const QStringList notes = QDir(dir.file("imports_pending")).entryList({"*.json"}, QDir::Files);
        ASSERT_EQ(notes.size(), 1) << notes.join(' ').toStdString();
        QFile note(dir.file("imports_pending/" + notes.first()));
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        const QByteArray copy = note.readAll();
        note.close();
        const std::string imported = held();
        EXPECT_NE(imported, before);

        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(held(), imported);
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
        writeFile(dir.file("imports_pending/copy.json"), copy);
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(held(), imported);
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    }
}
