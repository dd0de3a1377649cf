/*
 * Stores the ROIs of an image as XML next to it, reads them back, and turns polygon texts into
 * points. Writer and reader share one list of child elements, and its order is the file's layout.
 * File and XML errors go to the debug log and not to the caller, who sees just a missing file or a
 * shorter list. No state is kept between calls.
 */
#include "gallery/ImagesetXmlOP.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace oxel_gui {

namespace {
// The writer emits the children in this order and the reader gives the n-th child the n-th name.
// Reordering the list would swap values when existing files are read, and a longer list would drop
// their ROIs as incomplete.
const char* const kChildren[] = {"type", "geo", "color", "rotation", "is_locked", "is_whole_image_roi"};
} // namespace

ImagesetXmlOP::ImagesetXmlOP(QObject* parent) : QObject(parent) {}

void ImagesetXmlOP::writeRoisXml(const QString& imagePath, const QString& imageName, const QList<RoiMap>& rois)
{
    // An XML file left by an earlier call stays as it is, since the return comes before the
    // truncating open.
    if (rois.isEmpty())
        return;
    qDebug().noquote() << "WRITNG TO " + imagePath;
    QFile file(imagePath + QStringLiteral(".xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Failed to open file for writing.";
        return;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("image"));
    xml.writeTextElement(QStringLiteral("name"), imageName);
    xml.writeStartElement(QStringLiteral("rois"));
    for (const RoiMap& roi : rois) {
        xml.writeStartElement(QStringLiteral("roi"));
        xml.writeAttribute(QStringLiteral("groupName"), roi.value(QStringLiteral("groupName")).toString());
        xml.writeAttribute(QStringLiteral("stateName"), roi.value(QStringLiteral("stateName")).toString());
        // A key missing from the map is written as an empty element, not skipped, because a gap
        // would shift the later children to wrong names on reading.
        for (const char* child : kChildren)
            xml.writeTextElement(QLatin1String(child), roi.value(QLatin1String(child)).toString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    file.close();
}

QList<RoiMap> ImagesetXmlOP::readRoisXml(const QString& xmlPath)
{
    QList<RoiMap> result;
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "Error opening xml file:" << file.errorString();
        return result;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            qDebug().noquote() << "Name:" << xml.readElementText();
        } else if (xml.name() == QLatin1String("roi")) {
            RoiMap roi;
            roi.insert(QStringLiteral("groupName"), xml.attributes().value(QLatin1String("groupName")).toString());
            roi.insert(QStringLiteral("stateName"), xml.attributes().value(QLatin1String("stateName")).toString());
            // The position decides, not the element name.
            bool complete = true;
            for (const char* child : kChildren) {
                // False when the roi element ends before all children were found, or on malformed
                // XML. Such a ROI is dropped as a whole, never returned half filled.
                if (!xml.readNextStartElement()) {
                    complete = false;
                    break;
                }
                roi.insert(QLatin1String(child), xml.readElementText());
                // A child that itself contains an element is an error for readElementText(), and
                // the error ends the outer loop too.
                if (xml.hasError()) {
                    complete = false;
                    break;
                }
            }
            if (complete)
                result.append(roi);
        }
    }
    if (xml.hasError())
        qDebug().noquote() << "XML error:" << xml.errorString();
    file.close();
    return result;
}

// A point that does not parse is skipped and the others stay, so the result can be shorter than
// the ring: "POLYGON((0 0, 5 x, 5 5))" gives (0,0) and (5,5).
QList<QPointF> ImagesetXmlOP::parsePolygonWkt(const QString& wkt)
{
    // The outer ring: blanks are allowed where WKT allows them, and inner
    // rings after the first one are left out.
    static const QRegularExpression polygon(QStringLiteral("POLYGON\\s*\\(\\s*\\(([^)]+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = polygon.match(wkt);
    QList<QPointF> points;
    if (!match.hasMatch()) {
        qDebug() << "No valid polygon found!";
        return points;
    }
    const QLocale c = QLocale::c();
    const QStringList parts = match.captured(1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        // simplified() trims the ends and folds runs of blanks, so " 10   20" still gives two
        // numbers. A point with a third coordinate is left out.
        const QStringList xy = part.simplified().split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (xy.size() != 2)
            continue;
        bool okX = false, okY = false;
        const double x = c.toDouble(xy.at(0), &okX);
        const double y = c.toDouble(xy.at(1), &okY);
        if (okX && okY)
            points.append(QPointF(x, y));
    }
    return points;
}

} // namespace oxel_gui
