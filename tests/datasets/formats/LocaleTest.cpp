/*
 * Checks that LabelMe and COCO files keep their decimal points, and read back to the same
 * coordinates, while the process formats numbers with a decimal comma. One sample imageset is
 * exported in both formats before the locale is switched and again afterwards, and the files are
 * compared byte for byte. The reference export and the stored annotations must therefore be taken
 * before the GermanLocale object is created, since its constructor changes the whole process.
 */
#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeExporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "FormatsFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// Switches the process to German number formatting (decimal comma) for the
// test's lifetime, with a locale compiled into a folder of its own.
class GermanLocale
{
public:
    GermanLocale()
    {
        const QString out = m_dir.filePath("de_DE.UTF-8");
        const int rc = QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", out});
        // localedef can return nonzero for mere warnings after writing its output, so the result
        // on disk decides. On a real failure m_ok stays false and the locale is left alone.
        if (rc != 0 && !QFileInfo::exists(out))
            return;
        // The C library looks for locales under LOCPATH, so this has to be set before setlocale()
        // is called.
        qputenv("LOCPATH", m_dir.path().toLocal8Bit());
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Goes back to the "C" locale, not to whichever one was set before. This runs before m_dir is
    // destroyed and its folder removed.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        qunsetenv("LOCPATH");
    }
    bool ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

class LocaleTest : public FormatsTest
{
protected:
    // The coordinates are all exact binary fractions, such as 40.125, so rounding cannot cause a
    // difference between two exports.
    std::string importSample()
    {
        writePicture(data("src/p.png"), 100, 80);
        const QJsonObject root{
            {"imagePath", "p.png"}, {"imageData", QJsonValue::Null},
            {"shapes", QJsonArray{QJsonObject{{"label", "Scratch"}, {"group_id", "Panel"},
                                              {"shape_type", "polygon"},
                                              {"points", QJsonArray{QJsonArray{1.25, 2.5}, QJsonArray{30.75, 2},
                                                                    QJsonArray{30.5, 40.125}}}},
                                  QJsonObject{{"label", "Dent"}, {"group_id", "Panel"},
                                              {"shape_type", "rectangle"},
                                              {"points", QJsonArray{QJsonArray{0.5, 0.25}, QJsonArray{10.5, 20.75}}}}}}};
        writeText(data("src/p.json"), QJsonDocument(root).toJson());
        ImportExport::LabelMeImporter importer;
        EXPECT_TRUE(importer.importFiles({data("src/p.json")}));
        return texts("SELECT key FROM imagesets ORDER BY id DESC LIMIT 1").front();
    }

    void exportAll(const std::string& key, const QString& folder)
    {
        QDir().mkpath(folder + "/labelme");
        QDir().mkpath(folder + "/coco");
        ImportExport::LabelMeExporter labelMe;
        labelMe.exportDataset(key, {"Panel"}, (folder + "/labelme").toStdString(), false);
        ImportExport::CocoExporter coco;
        coco.exportDataset(key, {"Panel"}, (folder + "/coco").toStdString(), false);
    }

    // The COCO file without its creation time, which differs from run to run.
    QByteArray cocoWithoutTime(const QString& folder)
    {
        QByteArray text = readText(folder + "/coco/annotations.json");
        // Cuts from the key to the end of its line, which relies on the file having the time on a
        // line of its own.
        const int at = text.indexOf("\"date_created\"");
        const int end = text.indexOf('\n', at);
        return text.remove(at, end - at);
    }
};

TEST_F(LocaleTest, ExportsWriteTheSameNumbersInAGermanLocale)
{
    const std::string key = importSample();
    exportAll(key, data("c"));
    const std::vector<std::string> stored = annotationsOf(lastImagesetId());

    GermanLocale german;
    if (!german.ok())
        GTEST_SKIP() << "no de_DE locale can be made here";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale really is in effect

    exportAll(key, data("de"));
    EXPECT_EQ(readText(data("de/labelme/p.json")), readText(data("c/labelme/p.json")));
    EXPECT_EQ(cocoWithoutTime(data("de")), cocoWithoutTime(data("c")));
    // Equal files alone would not show that the fraction was written with a point.
    EXPECT_TRUE(readText(data("de/labelme/p.json")).contains("40.125"));

    // Reading under the same locale gives the same rings.
    ImportExport::LabelMeImporter labelMe;
    ASSERT_TRUE(labelMe.importFiles({data("src/p.json")}));
    EXPECT_EQ(annotationsOf(lastImagesetId()), stored);
    // The export did not copy pictures, so the COCO import needs this one put in place by hand.
    writePicture(data("de/coco/JPEGImages/p.png"), 100, 80);
    ImportExport::CocoImporter coco;
    ASSERT_TRUE(coco.importFiles({data("de/coco/annotations.json")}));
    const std::vector<std::string> fromCoco = annotationsOf(lastImagesetId());
    ASSERT_EQ(fromCoco.size(), 2u);
    EXPECT_EQ(fromCoco[0], stored[0]);
}

} // namespace
