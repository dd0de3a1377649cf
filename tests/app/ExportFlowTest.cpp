/*
 * Takes a LabelMe imageset through import and back out again using the interface, then reads the
 * exported JSON from disk. The export's clicks are set up as steps and carried out by runSteps(),
 * after which the test waits for the files.
 */
#include "tests/app/ProgramFlow.h"

#include "gallery/wxGalleryFolder.h"
#include "gallery/wxRoiGroupLists.h"
#include "widgets/wxCheckBox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// An imported LabelMe imageset, its tile's menu "Export Annotations",
// "Label Me", the annotation set "Classes" ticked, a folder: one LabelMe file per image
// with its polygon lands in the folder.
TEST_F(ProgramFlow, ExportOfAnImagesetWritesLabelMeFiles)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    oxel_gui::wxGalleryFolder* tile = importedLabelMeTile();
    ASSERT_NE(tile, nullptr);

    const QString out = work.file("exported");
    QDir().mkpath(out);
    // Set before the steps run, because the folder is asked for in the middle of them.
    answerFileDialogs({out});
    step("right click on the imageset's tile", [tile] { return tile; }, [](QWidget* w) { rightClick(w); });
    stepMenuEntry("Export Annotations");
    stepClick("Label Me");
    stepClick("Next");
    step("tick the annotation set \"Classes\"",
         [this]() -> QWidget* {
             // Matches the row by its name but hands back its check box, so the click lands on the
             // box itself.
             for (auto* row : visible<oxel_gui::wxRoiGroupExportItem>())
                 if (row->itemName() == "Classes")
                     return row->checkBox();
             return nullptr;
         },
         [](QWidget* w) { click(w); });
    stepClick("Export");
    ASSERT_TRUE(runSteps());

    ASSERT_TRUE(waitUntil([&] { return QDir(out).entryList({"*.json"}, QDir::Files, QDir::Name).size() >= 2; }, 20000))
        << QDir(out).entryList().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !activeModal(); }, 10000));
    int shapes = 0;
    for (const QString& name : QDir(out).entryList({"*.json"}, QDir::Files)) {
        QFile f(out + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        for (const QJsonValue& shape : doc.value("shapes").toArray()) {
            EXPECT_EQ(shape.toObject().value("label").toString(), "scratch");
            ++shapes;
        }
    }
    // Two images with one polygon each give 2. This also catches files without shapes, or with
    // unreadable JSON, for which the label check above would never run.
    EXPECT_EQ(shapes, 2);
}
