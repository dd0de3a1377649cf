/*
 * Tests that ROI maps survive being written to XML and read back, and that odd input gives fewer
 * results instead of a failure. The writer takes the image path and puts its file beside the image
 * with .xml appended, while the reader takes the path of the XML file itself. Damaged files are
 * written as raw bytes and go through the same reader. The last test covers the static parser that
 * turns polygon text into points.
 */
#include "gallery/ImagesetXmlOP.h"
#include "tests/support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

using oxel_gui::ImagesetXmlOP;
using oxel_gui::RoiMap;

namespace {

RoiMap roi(const QString& group, const QString& state, const QString& geo, const QString& rotation = "0")
{
    RoiMap m;
    m["groupName"] = group;
    m["stateName"] = state;
    m["type"] = "rect";
    m["geo"] = geo;
    m["color"] = "#FF0000";
    m["rotation"] = rotation;
    m["is_locked"] = "0";
    m["is_whole_image_roi"] = "1";
    return m;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file closes when f goes out of scope, which flushes the text before the caller reads it.
    f.write(text);
}

} // namespace

TEST(ImagesetXml, TwoRoisRoundTripWithMarkupCharacters)
{
    ScopedWorkDir dir;
    const QString image = dir.file("p_a.png");
    const QList<RoiMap> rois{roi("Screw & <Nut>", "OK \"1\"", "POLYGON((0 0,10 0,10 10,0 10,0 0))"),
                             roi("A&B", "<bad>", "POLYGON((1 1,2 1,2 2,1 1))", "-90")};
    ImagesetXmlOP xml;
    xml.writeRoisXml(image, "p_a.png", rois);
    const QList<RoiMap> back = xml.readRoisXml(image + ".xml");
    // Stops the test on a wrong count, because at(i) below needs both entries to exist.
    ASSERT_EQ(back.size(), 2);
    for (int i = 0; i < 2; ++i)
        for (const QString& key : rois.at(i).keys())
            EXPECT_EQ(back.at(i).value(key).toString(), rois.at(i).value(key).toString()) << key.toStdString();
}

TEST(ImagesetXml, EmptyListWritesNothingAndKeepsAnOlderFile)
{
    ScopedWorkDir dir;
    const QString image = dir.file("a.png");
    // The writer must not even open the file when the list is empty: a plain open for writing
    // would already truncate these bytes.
    writeText(image + ".xml", "old");
    ImagesetXmlOP().writeRoisXml(image, "a.png", {});
    QFile f(image + ".xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    ImagesetXmlOP().writeRoisXml(dir.file("b.png"), "b.png", {});
    EXPECT_FALSE(QFile::exists(dir.file("b.png.xml")));
}

TEST(ImagesetXml, MissingKeyGivesAnEmptyElement)
{
    ScopedWorkDir dir;
    RoiMap m = roi("G", "S", "POLYGON((0 0,1 0,1 1,0 0))");
    m.remove("rotation");
    ImagesetXmlOP xml;
    xml.writeRoisXml(dir.file("a.png"), "a.png", {m});
    const QList<RoiMap> back = xml.readRoisXml(dir.file("a.png.xml"));
    ASSERT_EQ(back.size(), 1);
    // value() gives an empty string for an absent key too, so only contains() shows that the key
    // came back.
    EXPECT_TRUE(back.at(0).contains("rotation"));
    EXPECT_EQ(back.at(0).value("rotation").toString(), QString());
}

// Damaged or odd files: what comes before the damage, never a crash.
TEST(ImagesetXml, ReadsOddAndDamagedFiles)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        int rois;
    };
    // Children are taken by position: the first case names them a to f and still gives a ROI,
    // while a ROI with one child gives none. In the truncated case the second ROI breaks off and
    // the finished first one is kept.
    const Case cases[] = {
        {"position decides", "<image><name>a</name><rois><roi groupName=\"G\" stateName=\"S\"><a>rect</a><b>POLYGON((0 0,1 1))</b>"
                             "<c>#fff</c><d>0</d><e>0</e><f>0</f></roi></rois></image>", 1},
        {"name only", "<?xml version=\"1.0\"?><image><name>a.png</name></image>", 0},
        {"truncated after one roi", "<image><rois><roi groupName=\"G\" stateName=\"S\"><type>rect</type><geo>g</geo>"
                                   "<color>c</color><rotation>0</rotation><is_locked>0</is_locked>"
                                   "<is_whole_image_roi>0</is_whole_image_roi></roi><roi groupName=\"H\"><type>", 1},
        {"not xml", "\x01\x02 garbage <<<", 0},
        {"nested child", "<image><rois><roi><type><x/></type></roi></rois></image>", 0},
        {"too few children", "<image><rois><roi groupName=\"G\"><type>rect</type></roi></rois></image>", 0},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        ScopedWorkDir dir;
        writeText(dir.file("a.xml"), c.text);
        const QList<RoiMap> back = ImagesetXmlOP().readRoisXml(dir.file("a.xml"));
        EXPECT_EQ(back.size(), c.rois) << c.name;
        if (c.rois > 0) {
            EXPECT_EQ(back.first().value("groupName").toString(), QString("G")) << c.name;
        }
    }
    EXPECT_TRUE(ImagesetXmlOP().readRoisXml("/no/such/file.xml").isEmpty());
}

TEST(ImagesetXml, PolygonTextsGiveTheirOuterRing)
{
    struct Case
    {
        const char* wkt;
        int points;
    };
    // A point needs exactly two numbers: of "1e3 2", "x y", "1 2 3" and "5 6" the first and the
    // last remain, so 2. The inner ring in the fourth case adds nothing, which leaves 4 points and
    // not 8.
    const Case cases[] = {
        {"POLYGON((0 0,10 0,10 10,0 10,0 0))", 5},
        {"POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))", 5},
        {"POLYGON ((0 0,1 1))", 2},
        {"POLYGON((0 0,4 0,4 4,0 0),(1 1,2 1,2 2,1 1))", 4},
        {"POLYGON((1e3 2,x y,1 2 3,5 6))", 2},
        {"POINT(1 2)", 0},
        {"POLYGON(())", 0},
        {"", 0},
        {"POLYGON((", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagesetXmlOP::parsePolygonWkt(c.wkt).size(), c.points) << c.wkt;
    const QList<QPointF> p = ImagesetXmlOP::parsePolygonWkt("POLYGON((1e3 2,x y,1 2 3,5 6))");
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p.at(0), QPointF(1000, 2));
    EXPECT_EQ(p.at(1), QPointF(5, 6));
}
