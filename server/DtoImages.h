#pragma once
// Image-service replies: imagesets, images, imageset synchronisation.
#include <QByteArray>
#include <QJsonValue>
#include <QMetaType>
#include <string>
#include <vector>

namespace Http {

struct DtoImageset
{
    int id = 0; // no reply fills it
    std::string key;
    std::string name;
    std::string created_date;
    std::string modified_date;
    std::string user_key;
    // 0 training, 1 synthetic-defect dataset. Only the single-imageset reply
    // carries it; list elements always hold 0.
    int usage_type = 0;
};

struct DtoImageGet
{
    std::string key;
    std::string name;
    int width = 0;
    int height = 0;
    int channel = 0;
    std::string extension;
    std::string hash;
    std::string user_key;
    std::string assign_type;
};

struct DtoSynchImageResult
{
    std::vector<std::string> uploaded;
    std::vector<std::string> deleted;
};

DtoImageset ParseImageset(const QByteArray& json);  // key and name only
DtoImageset ParseImageset(const QJsonValue& value); // every member but id
std::vector<DtoImageset> ParseImagesetList(const QJsonValue& value);

DtoImageGet ParseImageGet(const QByteArray& json);  // all members
DtoImageGet ParseImageGet(const QJsonValue& value); // without assign_type
std::vector<DtoImageGet> ParseImageGetList(const QJsonValue& value);

DtoSynchImageResult ParseSynchImageResult(const QJsonValue& value);

} // namespace Http

Q_DECLARE_METATYPE(Http::DtoImageset)
Q_DECLARE_METATYPE(Http::DtoImageGet)
Q_DECLARE_METATYPE(Http::DtoSynchImageResult)
