#include "storage/geometry/Geometry.h"

#include <QRegularExpression>
#include <QStringList>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>

namespace bg = boost::geometry;

namespace {

using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;

// A stream with the default formatting (six significant digits) in the C
// locale, whatever locale the program runs in.
std::ostringstream classicStream()
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    return os;
}

// "POINT EMPTY" in any letter case and spacing.
bool isEmptyPointText(const std::string& wkt)
{
    std::string compact;
    for (char c : wkt)
        if (c != ' ')
            compact.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return compact == "POINTEMPTY";
}

// Boost's WKT reader converts numbers with the global C++ locale. The program
// never sets one, but should anything do so, reading switches to the C
// locale for the duration of the call so that "1.5" keeps reading 1.5.
class ClassicReadLocale
{
public:
    ClassicReadLocale() : m_lock(mutex())
    {
        if (std::locale() == std::locale::classic())
            return;
        m_old = std::locale::global(std::locale::classic());
        m_swapped = true;
    }
    ~ClassicReadLocale()
    {
        if (m_swapped)
            std::locale::global(m_old);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    std::unique_lock<std::mutex> m_lock;
    std::locale m_old;
    bool m_swapped = false;
};

template <class BgGeometry>
void readWkt(const std::string& wkt, BgGeometry& out)
{
    ClassicReadLocale classic;
    bg::read_wkt(wkt, out);
}

// Drawn and stored shapes go through WKT text one by one, tens of thousands
// at a time; the plain ring of a polygon is written and read here without a
// stream. The text is the stream's own: six significant digits ("%g"), C
// locale. Anything but that plain form goes to Boost.
void appendNumber(std::string& out, double value)
{
    char buf[32];
    // Whole numbers of six digits or fewer (pixels, mostly) read the same
    // in "%g"; integer formatting is many times faster. -0 keeps its sign.
    if (value > -1e6 && value < 1e6 && value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<long>(value));
        out.append(buf, r.ptr);
        return;
    }
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

bool readNumber(const char*& at, const char* end, double* value)
{
    if (at == end || *at == '+')
        return false;
    const std::from_chars_result r = std::from_chars(at, end, *value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr == at)
        return false;
    at = r.ptr;
    return true;
}

// "POLYGON((x y,x y,...))" exactly as written above, at least four points.
bool readPlainRing(const std::string& wkt, std::vector<GeometryHelper::Point>* out)
{
    static const char kHead[] = "POLYGON((";
    const std::size_t headLength = sizeof kHead - 1;
    if (wkt.size() < headLength + 2 || wkt.compare(0, headLength, kHead) != 0)
        return false;
    const char* at = wkt.data() + headLength;
    const char* end = wkt.data() + wkt.size() - 2;
    if (std::memcmp(end, "))", 2) != 0)
        return false;
    std::vector<GeometryHelper::Point> points;
    for (;;) {
        double x = 0;
        double y = 0;
        if (!readNumber(at, end, &x) || at == end || *at != ' ')
            return false;
        ++at;
        if (!readNumber(at, end, &y))
            return false;
        points.emplace_back(x, y);
        if (at == end)
            break;
        if (*at != ',')
            return false;
        ++at;
    }
    if (points.size() < 4)
        return false;
    *out = std::move(points);
    return true;
}

} // namespace

namespace GeometryHelper {

std::string geometryTypeName(int type)
{
    switch (type) {
    case kPoint:
        return "POINT";
    case kLineString:
        return "LINESTRING";
    case kPolygon:
        return "POLYGON";
    case kRectangle:
        return "RECTANGLE";
    default:
        return std::string();
    }
}

std::string Geometry::toWkt() const
{
    return std::string();
}

void Geometry::fromWkt(std::string)
{
}

std::string formatWktNumber(double value)
{
    std::ostringstream os = classicStream();
    os << value;
    return os.str();
}

std::string Point::toWkt() const
{
    std::ostringstream os = classicStream();
    os << "POINT(" << x << ' ' << y << ')';
    return os.str();
}

void Point::fromWkt(std::string wkt)
{
    if (isEmptyPointText(wkt))
        return;
    BgPoint p;
    readWkt(wkt, p);  // errors go to the caller
    x = p.x();
    y = p.y();
}

std::string Polygon::toWkt() const
{
    const bool plain = points.size() >= 4 && points.front().x == points.back().x &&
                       points.front().y == points.back().y;
    if (plain) {
        std::string out = "POLYGON((";
        out.reserve(16 + points.size() * 12);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i)
                out.push_back(',');
            appendNumber(out, points[i].x);
            out.push_back(' ');
            appendNumber(out, points[i].y);
        }
        out += "))";
        return out;
    }
    BgPolygon poly;
    auto& ring = poly.outer();
    ring.reserve(points.size());
    for (const Point& p : points)
        ring.emplace_back(p.x, p.y);
    std::ostringstream os = classicStream();
    os << bg::wkt(poly);
    return os.str();
}

void Polygon::fromWkt(std::string wkt)
{
    if (readPlainRing(wkt, &points))
        return;
    BgPolygon poly;
    try {
        readWkt(wkt, poly);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return;
    }
    std::vector<Point> read;
    read.reserve(poly.outer().size());
    for (const BgPoint& p : poly.outer())
        read.emplace_back(p.x(), p.y());
    points = std::move(read);
}

Polygon makeRectangle(double x1, double y1, double x2, double y2)
{
    const double left = std::min(x1, x2);
    const double right = std::max(x1, x2);
    const double top = std::min(y1, y2);
    const double bottom = std::max(y1, y2);
    return Polygon({Point(left, top), Point(right, top), Point(right, bottom), Point(left, bottom)},
                   kRectangle);
}

} // namespace GeometryHelper

QString canonicalRectangleWkt(QString wkt)
{
    static const QRegularExpression ringPattern(QStringLiteral("POLYGON\\(\\(([^)]+)\\)\\)"));
    const QRegularExpressionMatch match = ringPattern.match(wkt);
    if (!match.hasMatch())
        return wkt;

    struct Corner
    {
        float x;
        float y;
    };
    std::vector<Corner> corners;
    const QStringList pairs = match.captured(1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString pair : pairs) {
        pair.remove(QLatin1Char('('));
        const QStringList xy = pair.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (xy.size() != 2)
            return wkt;
        // QString::toFloat reads the C locale's decimal point; junk reads 0.
        corners.push_back({xy[0].toFloat(), xy[1].toFloat()});
    }
    if (corners.size() != 5 || corners[4].x != corners[0].x || corners[4].y != corners[0].y)
        return wkt;

    std::size_t start = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        const Corner& best = corners[start];
        if (c.x < best.x || (c.x == best.x && c.y < best.y))
            start = i;
    }
    start %= 4;  // the closing corner stands for the first one

    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "POLYGON((";
    for (std::size_t i = 0; i <= 4; ++i) {
        const Corner& c = corners[(start + i) % 4];
        if (i > 0)
            os << ',';
        os << c.x << ' ' << c.y;
    }
    os << "))";
    return QString::fromStdString(os.str());
}
