#pragma once
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

namespace oxel_gui {

// One ROI of the per-image XML ROI file: "groupName", "stateName", "type",
// "geo", "color", "rotation", "is_locked", "is_whole_image_roi", all text.
using RoiMap = QMap<QString, QVariant>;

// Reader and writer of the per-image XML ROI file (the image's path followed
// by ".xml") that carries the ROIs of processed images to the gallery
// import. A plain QObject: the crop and gallery workers use it on their own
// threads.
class ImagesetXmlOP : public QObject
{
    Q_OBJECT
public:
    explicit ImagesetXmlOP(QObject* parent = nullptr);

    // Writes imagePath + ".xml"; nothing at all for an empty list.
    void writeRoisXml(const QString& imagePath, const QString& imageName, const QList<RoiMap>& rois);
    // The ROIs of the file in document order; those before a damage in the
    // file stay, a missing file gives none.
    QList<RoiMap> readRoisXml(const QString& xmlPath);
    // The points of the outer ring of a POLYGON text, closing point kept;
    // none (and "No valid polygon found!") without a polygon.
    static QList<QPointF> parsePolygonWkt(const QString& wkt);
};

} // namespace oxel_gui
