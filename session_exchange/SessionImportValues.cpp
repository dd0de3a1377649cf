/*
 * Reads members of the session JSON with a default in place of an error, decides whether a
 * geometry text can be stored, and words the counts of what was left out. The member readers do
 * not tell a missing member from one of the wrong kind, so a caller that must refuse such input
 * has to check it first. No state is kept between calls.
 */
#include "session_exchange/SessionImportValues.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "datasets/formats/ImportSteps.h"
#include "storage/geometry/Geometry.h"

namespace ImportExport::sessionjson {

std::string text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString().toStdString();
}

// A value that is no whole number gives the fallback: 2.5 does, and so does the text "7".
int number(const QJsonObject& o, const char* key, int fallback)
{
    return o.value(QLatin1String(key)).toInt(fallback);
}

bool flag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool(false);
}

QJsonArray array(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

bool isStorableWkt(const std::string& wkt)
{
    std::vector<GeometryHelper::Point> points;
    // A blank text has no first character to find; min turns that npos into the size, so substr
    // gives "" instead of throwing.
    const size_t start = std::min(wkt.size(), wkt.find_first_not_of(" \t\r\n"));
    const QString head = QString::fromStdString(wkt.substr(start, 8)).toUpper();
    try {
        if (head.startsWith(QLatin1String("POINT"))) {
            GeometryHelper::Point p(std::nan(""), std::nan(""));
            p.fromWkt(wkt);
            points.push_back(p);
        } else if (head.startsWith(QLatin1String("POLYGON"))) {
            GeometryHelper::Polygon polygon;
            polygon.fromWkt(wkt);
            points = std::move(polygon.points);
        }
    } catch (const std::exception&) {
        return false;
    }
    // Text that starts with neither POINT nor POLYGON, in upper or lower case, has left the list
    // empty and is refused here.
    if (points.empty())
        return false;
    for (const GeometryHelper::Point& p : points)
        if (!isUsableCoordinate(p.x) || !isUsableCoordinate(p.y))
            return false;
    return true;
}

QString leftOutText(const LeftOut& out)
{
    QStringList parts;
    // A count of 0 adds nothing, 1 takes the singular, and 3 gives for example "3 images without
    // their files".
    const auto add = [&parts](int n, const char* one, const char* many) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    add(out.images, "image whose name is no file name", "images whose names are no file names");
    add(out.imagesWithoutFile, "image without its file", "images without their files");
    add(out.imagesNoPicture, "image whose file is no picture", "images whose files are no pictures");
    add(out.roisGeometry, "ROI with unusable geometry", "ROIs with unusable geometry");
    add(out.roisWithoutGeometry, "ROI without geometry", "ROIs without geometry");
    add(out.roisOfUnknownStates, "ROI of a state not listed", "ROIs of states not listed");
    add(out.roisOfImages, "ROI of an image not imported", "ROIs of images not imported");
    return parts.isEmpty() ? QString() : QStringLiteral("Left out: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

} // namespace ImportExport::sessionjson
