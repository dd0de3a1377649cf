#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

// Members of the session JSON as the importer takes them, and what it
// leaves out.
namespace ImportExport::sessionjson {

std::string text(const QJsonObject& o, const char* key);
int number(const QJsonObject& o, const char* key, int fallback = 0);
bool flag(const QJsonObject& o, const char* key);
QJsonArray array(const QJsonObject& o, const char* key);

// Geometry text of a point or a polygon ring that the store's readers take,
// with usable numbers only.
bool isStorableWkt(const std::string& wkt);

// What an import leaves out, for its finish message.
struct LeftOut
{
    int images = 0;              // names that are no file name
    int imagesWithoutFile = 0;   // listed, but the archive holds no file
    int imagesNoPicture = 0;     // a file that no image reader opens
    int roisOfImages = 0;        // ROIs whose image was not imported
    int roisGeometry = 0;        // unusable geometry text
    int roisWithoutGeometry = 0; // no geometry at all
    int roisOfUnknownStates = 0; // a state the annotation set does not list
};

// "Left out: 2 ROIs with unusable geometry, ...", or "" when nothing was.
QString leftOutText(const LeftOut& out);

} // namespace ImportExport::sessionjson
