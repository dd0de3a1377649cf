#pragma once
#include <QString>

#include <string>
#include <vector>

// Shape values of ROIs and their WKT text, the form in which every ROI
// geometry is stored (image pixel coordinates).
namespace GeometryHelper {

enum GeometryType
{
    kPoint = 0,
    kLineString = 1,
    kPolygon = 2,
    kRectangle = 4,
};

// "POINT", "LINESTRING", "POLYGON", "RECTANGLE"; empty for any other code.
std::string geometryTypeName(int type);

struct Geometry
{
    int type = -1;

    Geometry() = default;
    explicit Geometry(int type) : type(type) {}
    Geometry(const Geometry&) = default;
    Geometry& operator=(const Geometry&) = default;
    virtual ~Geometry() = default;

    virtual std::string toWkt() const;
    virtual void fromWkt(std::string wkt);
};

struct Point : Geometry
{
    double x = 0.0;
    double y = 0.0;

    Point() : Geometry(kPoint) {}
    Point(double x, double y) : Geometry(kPoint), x(x), y(y) {}

    // "POINT(x y)".
    std::string toWkt() const override;
    // Throws the reader's error on malformed text; "POINT EMPTY" changes nothing.
    void fromWkt(std::string wkt) override;
};

struct Polygon : Geometry
{
    // The outer ring in drawing order; the closing point may or may not be repeated.
    std::vector<Point> points;

    Polygon() : Geometry(kPolygon) {}
    explicit Polygon(std::vector<Point> pts, int type = kPolygon)
        : Geometry(type), points(std::move(pts))
    {
    }

    // "POLYGON((x y,...))", always closed.
    std::string toWkt() const override;
    // Keeps the outer ring only. Malformed text leaves the points as they were
    // after one line on standard output.
    void fromWkt(std::string wkt) override;
};

// The rectangle spanned by two opposite corners, stored normalised: corners
// top-left, top-right, bottom-right, bottom-left (y grows downwards), so no
// negative width or height reaches the store. Type kRectangle.
Polygon makeRectangle(double x1, double y1, double x2, double y2);

// Text of one coordinate as WKT carries it: six significant digits, C locale.
std::string formatWktNumber(double value);

} // namespace GeometryHelper

// Rewrites the WKT of a closed four-corner ring so that it starts at its
// corner with the smallest x, then the smallest y. Any other text comes back
// unchanged.
QString canonicalRectangleWkt(QString wkt);
