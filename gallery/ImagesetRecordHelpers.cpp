/*
 * Checks a WKT text by cutting its points out with a regular expression and comparing them as
 * doubles without a tolerance, so that the first deviation from the canonical rectangle gives
 * false.
 */
#include "gallery/ImagesetRecordHelpers.h"

#include <QPointF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

bool isRectangleWkt(const std::string& wkt)
{
    static const QRegularExpression polygon(QStringLiteral("POLYGON\\(\\(([^)]+)\\)\\)"));
    const QRegularExpressionMatch match = polygon.match(QString::fromStdString(wkt));
    if (!match.hasMatch())
        return false;

    QVector<QPointF> points;
    const QStringList parts = match.captured(1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString part : parts) {
        part.remove(QLatin1Char('('));
        const QStringList xy = part.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        // Exactly one blank may stand in a part: "0 0, 0 5" has a blank after the comma, which
        // makes three pieces of its second part and is refused.
        if (xy.size() != 2)
            return false;
        points.append(QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()));
    }
    if (points.first() != points.last())
        return false;
    if (points.size() != 5)
        return false;

    const QPointF first = points.first();
    for (const QPointF& p : points) {
        if (p.x() < first.x() || (p.x() == first.x() && p.y() < first.y()))
            return false;
    }
    // The fifth point repeats the first, so the corners wrap at four. For 0 0, 0 5, 8 5, 8 0 the
    // first turn is vertical then horizontal, the second horizontal then vertical.
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = points.at(i);
        const QPointF& q = points.at((i + 1) % 4);
        const QPointF& r = points.at((i + 2) % 4);
        const bool verticalThenHorizontal = p.x() == q.x() && q.y() == r.y();
        const bool horizontalThenVertical = p.y() == q.y() && q.x() == r.x();
        if (!verticalThenHorizontal && !horizontalThenVertical)
            return false;
    }
    return true;
}
