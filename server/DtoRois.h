#pragma once
// ROI-service replies: ROI groups with their ROIs, geometries and states.
#include <QByteArray>
#include <QJsonValue>
#include <QMetaType>
#include <string>
#include <vector>

namespace Http {

struct DtoGeom
{
    std::string key;
    std::string wkt;
};

struct DtoState
{
    std::string key;
    std::string name;
    std::string color; // "#FF0000" when the server sends none
};

struct DtoRoi
{
    std::string key;
    std::string name;
    std::string image_key;
    bool is_locked = false;
    bool is_approved = false; // no reply fills it
    bool is_whole_image_roi = false;
    std::vector<DtoGeom> geoms;
    std::vector<DtoState> states;
};

struct DtoRoiGroup
{
    std::string key;
    std::string name;
    std::string imageset_key;
    std::vector<DtoRoi> rois;
};

DtoRoiGroup ParseRoiGroup(const QByteArray& json);
// An array with elements reads element by element; anything else reads as
// one group.
std::vector<DtoRoiGroup> ParseRoiGroupList(const QJsonValue& value);

DtoRoi ParseRoi(const QByteArray& json); // key, name, image_key, geoms
std::vector<DtoRoi> ParseRoiList(const QJsonValue& value);

} // namespace Http

Q_DECLARE_METATYPE(Http::DtoGeom)
Q_DECLARE_METATYPE(Http::DtoState)
Q_DECLARE_METATYPE(Http::DtoRoi)
Q_DECLARE_METATYPE(Http::DtoRoiGroup)
