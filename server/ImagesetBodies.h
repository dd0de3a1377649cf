#pragma once
#include <QByteArray>

#include <string>
#include <vector>

#include "server/DtoRois.h"

// Request bodies that carry a local imageset to the main server.
namespace Http {

// One image of an imageset synchronisation record.
struct ImagesetSynchImage
{
    std::string key;
    std::string name;
    int width = 0;
    int height = 0;
    int channel = 0;
    std::string extension; // the name after its last ".", without it
    std::string hash;
    int assign_type = 0;
};

// The imageset and its images as request type 53 sends them.
struct ImagesetSynchRecord
{
    std::string key;
    std::string name;
    int usage_type = 0;
    std::vector<ImagesetSynchImage> images;
};

// Indented JSON object: "key", "name", "usage_type" and "images" (each with
// "key", "name", "width", "height", "channel", "extension", "hash",
// "assign_type").
QByteArray imagesetSynchJson(const ImagesetSynchRecord& record);

// Indented JSON object of one annotation set: "key", "name", "imageset_key"
// and "rois" (each with "key", "name", "image_key", "is_locked",
// "is_approved", "states" and "geoms"); the whole-image flag is not sent.
QByteArray roiGroupJson(const DtoRoiGroup& group);
// The JSON array of the groups' objects: the body of request type 39.
QByteArray roiGroupsJson(const std::vector<DtoRoiGroup>& groups);

} // namespace Http
