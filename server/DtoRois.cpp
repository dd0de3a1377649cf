/*
 * Reads ROI replies into groups, ROIs, geometries and states. ParseRoiGroup and ParseRoi share
 * readRoiBase for the common members, and the group reader then adds the lock flag, the
 * whole-image flag and the states. The single-item readers take JSON text, which lets the list
 * readers pass them to standardList as element parsers.
 */
#include "server/DtoRois.h"

#include "server/JsonRead.h"

namespace Http {

using namespace Json;

namespace {

// Appends one geometry per array element with no object test, so the result has the length and
// order of the array.
std::vector<DtoGeom> readGeoms(const QJsonValue& v)
{
    std::vector<DtoGeom> out;
    for (const QJsonValue& e : arrayOf(v)) {
        const QJsonObject g = objectOf(e);
        out.push_back(DtoGeom{text(g.value("key")), text(g.value("wkt"))});
    }
    return out;
}

std::vector<DtoState> readStates(const QJsonValue& v)
{
    std::vector<DtoState> out;
    for (const QJsonValue& e : arrayOf(v)) {
        const QJsonObject s = objectOf(e);
        // Filled by position with three strings, so reordering the members of DtoState would still
        // compile but swap the values.
        DtoState st{text(s.value("key")), text(s.value("name")), text(s.value("color"))};
        if (st.color.empty())
            st.color = "#FF0000";
        out.push_back(std::move(st));
    }
    return out;
}

// The members every ROI reader covers.
DtoRoi readRoiBase(const QJsonObject& o)
{
    DtoRoi r;
    r.key = text(o.value("key"));
    r.name = text(o.value("name"));
    r.image_key = text(o.value("image_key"));
    r.geoms = readGeoms(o.value("geoms"));
    return r;
}

} // namespace

DtoRoiGroup ParseRoiGroup(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoRoiGroup g;
    g.key = text(o.value("key"));
    g.name = text(o.value("name"));
    g.imageset_key = text(o.value("imageset_key"));
    for (const QJsonValue& e : arrayOf(o.value("rois"))) {
        const QJsonObject ro = objectOf(e);
        DtoRoi r = readRoiBase(ro);
        r.is_locked = flag(ro.value("is_locked"));
        r.is_whole_image_roi = flag(ro.value("is_whole_image_roi"));
        r.states = readStates(ro.value("states"));
        g.rois.push_back(std::move(r));
    }
    return g;
}

// An empty array fails the test and takes the second path, so [] gives a list with one group, not
// an empty list. That path turns the object back into text because ParseRoiGroup takes text.
std::vector<DtoRoiGroup> ParseRoiGroupList(const QJsonValue& value)
{
    if (value.isArray() && !value.toArray().isEmpty())
        return standardList<DtoRoiGroup>(value, &ParseRoiGroup);
    return {ParseRoiGroup(textOf(objectOf(value)))};
}

// The two flags stay false and the states stay empty here, even if the reply carries them.
DtoRoi ParseRoi(const QByteArray& json)
{
    return readRoiBase(objectFromText(json));
}

std::vector<DtoRoi> ParseRoiList(const QJsonValue& value)
{
    return standardList<DtoRoi>(value, &ParseRoi);
}

} // namespace Http
