/*
 * Checks how points, polygons and rectangles turn into WKT text and back. Polygon::toWkt() closes
 * an open ring and writes numbers with six digits, while fromWkt() keeps the points as they stand
 * in the text. canonicalRectangleWkt() works on the text itself and moves a fixed corner to the
 * front, so equal rectangles compare equal as strings. Several tests swap the global locale, and
 * the last one uses Boost.Geometry as the reference for text and values.
 */
#include "storage/geometry/Geometry.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <locale>
#include <stdexcept>

using GeometryHelper::Point;
using GeometryHelper::Polygon;

namespace {

// Four corners starting at 0 0; closed adds the first one again as a fifth point.
std::vector<Point> square(bool closed)
{
    std::vector<Point> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    if (closed)
        pts.emplace_back(0, 0);
    return pts;
}

// A locale that writes 1.234,5: what a German desktop would give streams.
struct CommaNumbers : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // This is the character with value 3, not the digit: groups of three. A stream that picked up
    // this locale would write 123456 as 123.456.
    std::string do_grouping() const override { return "\3"; }
};

// std::locale::global() returns the locale it replaces. The destructor puts that one back, also
// when an ASSERT leaves the test early, so later tests do not inherit the commas.
class GlobalLocale
{
public:
    explicit GlobalLocale(const std::locale& l) : m_old(std::locale::global(l)) {}
    ~GlobalLocale() { std::locale::global(m_old); }

private:
    std::locale m_old;
};

} // namespace

TEST(Geometry, TypeCodesAndNames)
{
    EXPECT_EQ(Point().type, 0);
    EXPECT_EQ(Polygon().type, 2);
    EXPECT_EQ(GeometryHelper::geometryTypeName(0), "POINT");
    EXPECT_EQ(GeometryHelper::geometryTypeName(1), "LINESTRING");
    EXPECT_EQ(GeometryHelper::geometryTypeName(2), "POLYGON");
    EXPECT_EQ(GeometryHelper::geometryTypeName(4), "RECTANGLE");
    // Code 3 has no name although 2 and 4 do, so the codes cannot be treated as an unbroken range.
    EXPECT_EQ(GeometryHelper::geometryTypeName(3), "");
    EXPECT_EQ(GeometryHelper::geometryTypeName(-1), "");
    GeometryHelper::Geometry base;
    EXPECT_EQ(base.toWkt(), "");
}

// The closing point is added only when missing: four and five points give the same text.
TEST(Geometry, RectangleWritesClosedWithOrWithoutClosingPoint)
{
    const std::string expected = "POLYGON((0 0,10 0,10 10,0 10,0 0))";
    EXPECT_EQ(Polygon(square(false)).toWkt(), expected);
    EXPECT_EQ(Polygon(square(true)).toWkt(), expected);
}

TEST(Geometry, ReadBackKeepsClosingPointAndRoundTrips)
{
    Polygon p;
    p.fromWkt("POLYGON((0 0,10 0,10 10,0 10,0 0))");
    // The closing point stays in the list, so a square read from text has five points, not four.
    // Writing it again must not add a sixth.
    ASSERT_EQ(p.points.size(), 5u);
    EXPECT_EQ(p.points.front().x, p.points.back().x);
    EXPECT_EQ(p.points.front().y, p.points.back().y);
    for (const Point& pt : p.points)
        EXPECT_EQ(pt.type, 0);
    EXPECT_EQ(p.toWkt(), "POLYGON((0 0,10 0,10 10,0 10,0 0))");
}

TEST(Geometry, ReaderIsCaseAndBlankTolerantAndKeepsOpenRings)
{
    Polygon p;
    p.fromWkt("polygon ( ( 1 2 , 3 4 , 5 6 ) )");
    // The reader does not close an open ring: three points stay three, and only the writer repeats
    // the first one.
    ASSERT_EQ(p.points.size(), 3u);
    EXPECT_EQ(p.points[2].x, 5);
    EXPECT_EQ(p.toWkt(), "POLYGON((1 2,3 4,5 6,1 2))");
}

TEST(Geometry, NumbersUseSixDigitsInTheCLocaleWhateverTheGlobalLocale)
{
    // The locale takes ownership of the new facet and deletes it with its last copy.
    GlobalLocale german(std::locale(std::locale::classic(), new CommaNumbers));
    struct Case
    {
        double value;
        const char* text;
    };
    // Six significant digits, as a default stream writes them: 123456 fits, while 1234567 is
    // rounded to 1.23457e+06. Coordinates with more digits therefore do not survive a round trip
    // unchanged.
    const Case cases[] = {{1234567, "1.23457e+06"}, {12.25, "12.25"}, {100, "100"},
                          {0.1, "0.1"},            {1e-5, "1e-05"},   {-3.5, "-3.5"},
                          {123456, "123456"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GeometryHelper::formatWktNumber(c.value), c.text) << c.text;
        EXPECT_EQ(Point(c.value, 0).toWkt(), std::string("POINT(") + c.text + " 0)");
    }
    EXPECT_EQ(Polygon({{1234567, 12.25}, {2, 3}}).toWkt(), "POLYGON((1.23457e+06 12.25,2 3,1.23457e+06 12.25))");
    Polygon read;
    // Reading happens with the comma locale still active, so 2.25 must be parsed with a point
    // regardless.
    read.fromWkt("POLYGON((1.5 2.25,3 4,5 6,1.5 2.25))");
    ASSERT_EQ(read.points.size(), 4u);
    EXPECT_DOUBLE_EQ(read.points[0].y, 2.25);
}

TEST(Geometry, EmptyAndSinglePointListsAndNearlyClosedRings)
{
    EXPECT_EQ(Polygon().toWkt(), "POLYGON(())");
    // A single point is written once, without a closing copy.
    EXPECT_EQ(Polygon({{1, 2}}).toWkt(), "POLYGON((1 2))");
    // A last point within double epsilon of the first closes the ring.
    const double eps = std::numeric_limits<double>::epsilon();
    // 1 + eps prints as 1, so if the ring were taken as open, the text would end in "1 2,1 2".
    // 1.00001 is far outside the tolerance and still fits six digits, so it is written and a
    // closing point follows.
    EXPECT_EQ(Polygon({{1, 2}, {3, 4}, {1 + eps, 2}}).toWkt(), "POLYGON((1 2,3 4,1 2))");
    EXPECT_EQ(Polygon({{1, 2}, {3, 4}, {1.00001, 2}}).toWkt(), "POLYGON((1 2,3 4,1.00001 2,1 2))");
}

// Only the outer ring is kept, so reading a polygon with a hole and writing it again loses the
// hole.
TEST(Geometry, InnerRingIsDropped)
{
    Polygon p;
    p.fromWkt("POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2))");
    ASSERT_EQ(p.points.size(), 5u);
    EXPECT_EQ(p.toWkt(), "POLYGON((0 0,10 0,10 10,0 10,0 0))");
}

// EMPTY is valid input and clears the points, unlike malformed text, which leaves them alone.
TEST(Geometry, EmptyPolygonEmptiesTheList)
{
    Polygon p(square(false));
    p.fromWkt("POLYGON EMPTY");
    EXPECT_TRUE(p.points.empty());
}

// The texts fail in different places: wrong kind, missing end, a letter for a number, text after
// the end, nothing at all. Points may be replaced only after the whole text was read, or a late
// failure would leave half a ring. The error is one printed line, not an exception.
TEST(Geometry, MalformedPolygonKeepsOldPointsAndPrintsOneLine)
{
    const char* bad[] = {"LINESTRING(0 0,1 1)", "POLYGON((0 0,1 1", "POLYGON((0 x,1 1,0 0))",
                         "POLYGON((0 0,1 1,0 0)) trailing", ""};
    for (const char* text : bad) {
        Polygon p(square(true));
        testing::internal::CaptureStdout();
        p.fromWkt(text);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.points.size(), 5u) << text;
        EXPECT_EQ(p.toWkt(), "POLYGON((0 0,10 0,10 10,0 10,0 0))") << text;
        ASSERT_FALSE(out.empty()) << text;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << text;
    }
}

// Unlike Polygon, a Point throws on malformed text or another kind, so callers have to be ready to
// catch.
TEST(Geometry, PointReadsAndLetsErrorsThrough)
{
    Point p(7, 8);
    p.fromWkt("POINT(1.5 -2)");
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, -2);
    // An empty point leaves the old coordinates as they were, where an empty polygon clears its
    // list.
    p.fromWkt("POINT EMPTY");
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.toWkt(), "POINT(1.5 -2)");
    EXPECT_ANY_THROW(p.fromWkt("POINT(a b)"));
    EXPECT_ANY_THROW(p.fromWkt("POLYGON((0 0,1 1,0 0))"));
}

TEST(Geometry, RectangleIsStoredNormalised)
{
    // Dragged from bottom-right to top-left: no negative width or height.
    const Polygon r = GeometryHelper::makeRectangle(30, 40, 10, 20);
    // Corners 30,40 and 10,20 give x from 10 to 30 and y from 20 to 40. The ring starts at the
    // smallest x and y, so canonicalRectangleWkt() has nothing to change.
    EXPECT_EQ(r.type, GeometryHelper::kRectangle);
    EXPECT_EQ(r.toWkt(), "POLYGON((10 20,30 20,30 40,10 40,10 20))");
    EXPECT_EQ(canonicalRectangleWkt(QString::fromStdString(r.toWkt())).toStdString(), r.toWkt());
}

// The ring is rotated to start at the corner with the smallest x, then the smallest y, and its
// direction is kept. In the first case 0 10 and 0 0 share x = 0, so 0 0 comes first, followed by
// 10 0, 10 10 and 0 10.
TEST(CanonicalRectangleWkt, RotatesClosedFourCornerRings)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Output has six digits here too: 1234567 and 1234568 are different corners but both become
    // 1.23457e+06.
    const Case cases[] = {
        {"POLYGON((10 0,10 10,0 10,0 0,10 0))", "POLYGON((0 0,10 0,10 10,0 10,0 0))"},
        {"POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((0 0,10 0,10 10,0 10,0 0))"},
        // Counter-clockwise ring keeps its direction.
        {"POLYGON((10 10,10 0,0 0,0 10,10 10))", "POLYGON((0 0,0 10,10 10,10 0,0 0))"},
        // Equal smallest x: the smaller y wins.
        {"POLYGON((0 10,0 0,10 0,10 10,0 10))", "POLYGON((0 0,10 0,10 10,0 10,0 0))"},
        // Written again from single-precision values.
        {"POLYGON((1.000000 2.50,3 2.5,3 4,1 4,1.0 2.5))", "POLYGON((1 2.5,3 2.5,3 4,1 4,1 2.5))"},
        {"POLYGON((1234567 0,1234568 0,1234568 1,1234567 1,1234567 0))",
         "POLYGON((1.23457e+06 0,1.23457e+06 0,1.23457e+06 1,1.23457e+06 1,1.23457e+06 0))"},
        // Text around the match does not reach the answer.
        {"x POLYGON((10 0,10 10,0 10,0 0,10 0)) y", "POLYGON((0 0,10 0,10 10,0 10,0 0))"},
        // Not a number reads 0.
        {"POLYGON((5 5,q 5,5 6,5 7,5 5))", "POLYGON((0 5,5 6,5 7,5 5,0 5))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalRectangleWkt(QString::fromLatin1(c.in)).toStdString(), c.out) << c.in;
}

// The match is strict, where Polygon::fromWkt() is tolerant: a blank after a comma or before the
// bracket, or lower case, is enough to leave the text alone. So are three or five corners, an open
// ring, a second ring and a third coordinate.
TEST(CanonicalRectangleWkt, AnswersOtherTextUnchanged)
{
    const char* unchanged[] = {
        "POLYGON((10 0, 10 10,0 10,0 0,10 0))",
        "POLYGON ((10 0,10 10,0 10,0 0,10 0))",
        "polygon((10 0,10 10,0 10,0 0,10 0))",
        "POLYGON((10 0,10 10,0 10,10 0))",
        "POLYGON((10 0,10 10,0 10,0 0,5 5,10 0))",
        "POLYGON((10 0,10 10,0 10,0 0,10 1))",
        "POLYGON((10 0,10 10,0 10,0 0,10 0),(2 2,4 2,4 4,2 4,2 2))",
        "POLYGON((10 0 1,10 10,0 10,0 0,10 0))",
        "POINT(1 2)",
        "",
    };
    for (const char* text : unchanged)
        EXPECT_EQ(canonicalRectangleWkt(QString::fromLatin1(text)).toStdString(), text) << text;
}

// The plain ring is written and read without Boost; the text and the values
// must be exactly Boost's, in any global locale.
TEST(Geometry, PlainRingsWriteAndReadAsBoostDoes)
{
    namespace bg = boost::geometry;
    using BgPoint = bg::model::d2::point_xy<double>;
    using BgPolygon = bg::model::polygon<BgPoint>;
    // 999999 is the largest whole number that six digits hold; 1000000 becomes 1e+06. Writing
    // whole numbers as integers must stop at that limit on both sides of zero.
    const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 123.456789, -4095.9999, 4096.5,
                             999999.0, 1234567.0, -1e-7, 2.5e-5, 1e21, 12345.6789,
                             std::numeric_limits<double>::denorm_min(), 3071.0000001,
                             // Whole pixels, written as integers.
                             4095.0, -17.0, 100000.0, -999999.0, 999998.0, 1000000.0, -1000000.0};
    const int n = static_cast<int>(sizeof values / sizeof values[0]);
    for (bool comma : {false, true}) {
        // The pointer makes the locale optional; it is restored at the end of the second round.
        std::unique_ptr<GlobalLocale> german;
        if (comma)
            german = std::make_unique<GlobalLocale>(std::locale(std::locale::classic(), new CommaNumbers));
        for (int i = 0; i < n; ++i) {
            // x walks the list one step at a time and y two steps, wrapping at n, so each value
            // appears as x and as y next to different neighbours. For i = 0 the x indexes are 0 to
            // 4 and the y indexes 1, 3, 5, 7, 9.
            std::vector<Point> pts;
            for (int k = 0; k < 5; ++k)
                pts.emplace_back(values[(i + k) % n], values[(i + 2 * k + 1) % n]);
            // Closed here so that both polygons hold the same six points.
            pts.push_back(pts.front());
            BgPolygon expected;
            for (const Point& p : pts)
                expected.outer().emplace_back(p.x, p.y);
            std::ostringstream os;
            // A new stream takes the global locale, so without this the reference text would
            // contain commas in the second round.
            os.imbue(std::locale::classic());
            os << bg::wkt(expected);
            const std::string wkt = Polygon(pts).toWkt();
            ASSERT_EQ(wkt, os.str()) << i << " comma " << comma;

            BgPolygon read;
            {
                // Only the reference reading runs in the classic locale. The previous one is back
                // before fromWkt(), which has to read correctly under it.
                const std::locale old = std::locale::global(std::locale::classic());
                bg::read_wkt(wkt, read);
                std::locale::global(old);
            }
            Polygon back;
            back.fromWkt(wkt);
            ASSERT_EQ(back.points.size(), read.outer().size()) << wkt;
            // Compared with Boost's reading and not with pts, because six digits already changed
            // some values: 123.456789 was written as 123.457. Equality is exact, so both parsers
            // must arrive at the same double.
            for (std::size_t k = 0; k < back.points.size(); ++k) {
                EXPECT_EQ(back.points[k].x, read.outer()[k].x()) << wkt << " point " << k;
                EXPECT_EQ(back.points[k].y, read.outer()[k].y()) << wkt << " point " << k;
            }
        }
    }
}
