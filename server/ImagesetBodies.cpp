/*
 * Builds the JSON request bodies that describe a local imageset and its annotation sets. Plain
 * records are copied field by field into Qt JSON values, nested lists first, and the outermost
 * value is then serialised. The two annotation bodies share one object builder, so a set looks the
 * same whether it is sent alone or in a list. Nothing is validated here: empty text and empty
 * lists are sent as they are.
 */
#include "server/ImagesetBodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Http {

namespace {

// Reads the bytes as UTF-8, so text in another encoding would not survive the conversion.
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QJsonObject roiGroupObject(const DtoRoiGroup& group)
{
    // Lists are filled before they are put into their parent, because inserting a QJsonArray
    // stores its present value; later appends would not reach the parent.
    QJsonArray rois;
    for (const DtoRoi& roi : group.rois) {
        QJsonArray states;
        for (const DtoState& state : roi.states)
            states.append(QJsonObject{{"key", text(state.key)}, {"name", text(state.name)}, {"color", text(state.color)}});
        QJsonArray geoms;
        for (const DtoGeom& geom : roi.geoms)
            geoms.append(QJsonObject{{"key", text(geom.key)}, {"wkt", text(geom.wkt)}});
        rois.append(QJsonObject{{"key", text(roi.key)},
                                {"name", text(roi.name)},
                                {"image_key", text(roi.image_key)},
                                {"is_locked", roi.is_locked},
                                {"is_approved", roi.is_approved},
                                {"states", states},
                                {"geoms", geoms}});
    }
    return QJsonObject{{"key", text(group.key)},
                       {"name", text(group.name)},
                       {"imageset_key", text(group.imageset_key)},
                       {"rois", rois}};
}

} // namespace

QByteArray imagesetSynchJson(const ImagesetSynchRecord& record)
{
    // QJsonObject keeps its keys sorted, so the order written here does not decide the order in
    // the text. An imageset without images sends "images" as an empty array.
    QJsonArray images;
    for (const ImagesetSynchImage& image : record.images)
        images.append(QJsonObject{{"key", text(image.key)},
                                  {"name", text(image.name)},
                                  {"width", image.width},
                                  {"height", image.height},
                                  {"channel", image.channel},
                                  {"extension", text(image.extension)},
                                  {"hash", text(image.hash)},
                                  {"assign_type", image.assign_type}});
    const QJsonObject body{{"key", text(record.key)},
                           {"name", text(record.name)},
                           {"usage_type", record.usage_type},
                           {"images", images}};
    return QJsonDocument(body).toJson();
}

QByteArray roiGroupJson(const DtoRoiGroup& group)
{
    return QJsonDocument(roiGroupObject(group)).toJson();
}

QByteArray roiGroupsJson(const std::vector<DtoRoiGroup>& groups)
{
    QJsonArray list;
    for (const DtoRoiGroup& group : groups)
        list.append(roiGroupObject(group));
    return QJsonDocument(list).toJson();
}

} // namespace Http
