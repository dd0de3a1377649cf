/*
 * Reads imagesets, images and the outcome of an imageset synchronisation from JSON. The text and
 * value overloads of a reader fill different members, so the choice of overload decides which ones
 * keep their defaults.
 */
#include "server/DtoImages.h"

#include "server/JsonRead.h"

namespace Http {

using namespace Json;

DtoImageset ParseImageset(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoImageset s;
    s.key = text(o.value("key"));
    s.name = text(o.value("name"));
    return s;
}

DtoImageset ParseImageset(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoImageset s;
    s.key = text(o.value("key"));
    s.name = text(o.value("name"));
    s.created_date = text(o.value("created_date"));
    s.modified_date = text(o.value("modified_date"));
    s.user_key = text(o.value("user_key"));
    // Without the member the record keeps its own default of 0.
    if (o.contains("usage_type"))
        s.usage_type = integer(o.value("usage_type"));
    return s;
}

std::vector<DtoImageset> ParseImagesetList(const QJsonValue& value)
{
    return standardList<DtoImageset>(value, &ParseImageset);
}

namespace {

// The members both image readers have in common; assign_type is left empty for the caller to add.
DtoImageGet readImage(const QJsonObject& o)
{
    DtoImageGet g;
    g.key = text(o.value("key"));
    g.name = text(o.value("name"));
    g.width = integer(o.value("width"));
    g.height = integer(o.value("height"));
    g.channel = integer(o.value("channel"));
    g.extension = text(o.value("extension"));
    g.hash = text(o.value("hash"));
    g.user_key = text(o.value("user_key"));
    return g;
}

} // namespace

// Adds assign_type to the common members, which the QJsonValue overload does not.
DtoImageGet ParseImageGet(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoImageGet g = readImage(o);
    g.assign_type = text(o.value("assign_type"));
    return g;
}

DtoImageGet ParseImageGet(const QJsonValue& value)
{
    return readImage(objectOf(value));
}

std::vector<DtoImageGet> ParseImageGetList(const QJsonValue& value)
{
    return standardList<DtoImageGet>(value, &ParseImageGet);
}

// Both members are lists of strings, not counts as in the session synchronisation result.
DtoSynchImageResult ParseSynchImageResult(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoSynchImageResult r;
    r.uploaded = textList(o.value("uploaded"));
    r.deleted = textList(o.value("deleted"));
    return r;
}

} // namespace Http
