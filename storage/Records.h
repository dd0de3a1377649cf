/*
 * Defines the structs that carry store rows between the row functions and their callers, with no
 * behaviour beyond the conversions in the constructors. They nest: a session holds imagesets and
 * ROI groups, a group or an image holds ROIs, and a ROI holds geometries. Parents are also named
 * by id, though a ROI group names its imageset and not its session. The constructors leave the
 * child lists empty, to be filled afterwards. Since children are held by value, copying a record
 * copies the whole tree below it.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

// Plain value records in which rows of local.db travel through the program.
// Field names are the column names. Readers answer newly allocated records
// (Record*, or std::vector<Record*>) that the caller deletes; the child
// lists inside a record hold their children by value.

struct GeometryRecord
{
    // SQLite numbers rows from 1 by itself, so the default 0 stands for a record without a row.
    int id = 0;
    std::string key;
    std::string type;
    std::string wkt;
    // RoiBatchWriter::addGiven() does not read this: it stores the geometry under the id of the
    // ROI it has just inserted.
    int roi_id = 0;

    GeometryRecord() = default;
    // Inside each pair of brackets the name means the parameter, not the member. The moved texts
    // are left unspecified, so code added to the body must read this->key and not key.
    GeometryRecord(int id, std::string key, std::string type, std::string wkt, int roi_id)
        : id(id), key(std::move(key)), type(std::move(type)), wkt(std::move(wkt)), roi_id(roi_id)
    {
    }
};

struct RoiRecord
{
    int id = 0;
    std::string key;
    std::string name;
    // A ROI belongs to an image and to a ROI group at once; the whole-image rule in RoiBatchWriter
    // works on this pair of ids.
    int image_id = 0;
    int roi_group_id = 0;
    std::string user_key;
    std::string group_key;
    bool is_locked = false;
    bool is_approved = false;
    // RoiBatchWriter::addGiven() takes its geometries as a separate argument and ignores this
    // list.
    std::vector<GeometryRecord> geometries;
    bool visible = true;  // not stored
    bool is_whole_image_roi = false;
    std::string date;

    RoiRecord() = default;
    // The flags arrive as integer columns and any value but 0 reads as true. geometries and
    // visible are not parameters and keep their defaults.
    RoiRecord(int id, std::string key, std::string name, int image_id, int roi_group_id,
              std::string user_key, std::string group_key, int is_locked, int is_approved,
              int is_whole_image_roi, std::string date)
        : id(id),
          key(std::move(key)),
          name(std::move(name)),
          image_id(image_id),
          roi_group_id(roi_group_id),
          user_key(std::move(user_key)),
          group_key(std::move(group_key)),
          is_locked(is_locked != 0),
          is_approved(is_approved != 0),
          is_whole_image_roi(is_whole_image_roi != 0),
          date(std::move(date))
    {
    }
};

struct ImageRecord
{
    int id = 0;
    std::string key;
    std::string name;
    std::string hash;
    std::string path;
    std::string th_path;
    int imageset_id = 0;
    std::vector<RoiRecord> rois;
    int assign_type = 0;  // 1, 2 or 3; anything else reads as 0 (unassigned)
    int width = 0;
    int height = 0;
    int channel = 0;

    ImageRecord() = default;
    // The range check on assign_type is made here alone: 3 stays 3, while 4 and -1 become 0. A
    // value assigned to the field later is not checked.
    ImageRecord(int id, std::string key, std::string name, std::string hash, std::string path,
                std::string th_path, int imageset_id, int assign_type, int width, int height,
                int channel)
        : id(id),
          key(std::move(key)),
          name(std::move(name)),
          hash(std::move(hash)),
          path(std::move(path)),
          th_path(std::move(th_path)),
          imageset_id(imageset_id),
          assign_type(assign_type >= 1 && assign_type <= 3 ? assign_type : 0),
          width(width),
          height(height),
          channel(channel)
    {
    }
};

struct ImagesetRecord
{
    // The images of the set are not listed here; an ImageRecord points to its set through
    // imageset_id.
    int id = 0;
    std::string key;
    std::string name;
    int session_id = 0;
    int usage_type = 0;  // 0 training, 1 synthetic-defect dataset

    ImagesetRecord() = default;
    ImagesetRecord(int id, std::string key, std::string name, int session_id, int usage_type)
        : id(id), key(std::move(key)), name(std::move(name)), session_id(session_id),
          usage_type(usage_type)
    {
    }
};

struct StateRecord
{
    int id = 0;
    std::string key;
    std::string name;
    int group_id = 0;
    std::string state_color;

    StateRecord() = default;
    StateRecord(int id, std::string key, std::string name, int group_id, std::string state_color)
        : id(id), key(std::move(key)), name(std::move(name)), group_id(group_id),
          state_color(std::move(state_color))
    {
    }
};

struct RoiStateRecord
{
    // The record is nothing but this pair, linking one ROI to one state, and has no id or key of
    // its own.
    int roi_id = 0;
    int state_id = 0;

    RoiStateRecord() = default;
    RoiStateRecord(int roi_id, int state_id) : roi_id(roi_id), state_id(state_id) {}
};

struct RoiGroupRecord
{
    int id = 0;
    std::string key;
    std::string name;
    int imageset_id = 0;
    std::string user_key;
    std::string group_key;
    std::vector<RoiRecord> rois;
    std::string parent_color;
    bool visible = true;  // not stored
    bool is_prediction = false;
    bool hide = false;

    RoiGroupRecord() = default;
    // Both flags are taken as bool here, unlike in RoiRecord, so the caller converts the integer
    // columns.
    RoiGroupRecord(int id, std::string key, std::string name, int imageset_id,
                   std::string user_key, std::string group_key, std::string parent_color,
                   bool is_prediction, bool hide)
        : id(id),
          key(std::move(key)),
          name(std::move(name)),
          imageset_id(imageset_id),
          user_key(std::move(user_key)),
          group_key(std::move(group_key)),
          parent_color(std::move(parent_color)),
          is_prediction(is_prediction),
          hide(hide)
    {
    }
};

struct SessionRecord
{
    int id = 0;
    std::string key;
    std::string name;
    int type = 0;       // 0 for the stored text "Local", 1 for any other
    int role_type = 0;  // written back as "Editor" for 0, "-" otherwise
    std::vector<ImagesetRecord> imagesets;
    std::vector<RoiGroupRecord> roiGroups;

    SessionRecord() = default;
    // The comparison is exact, so "local" in lower case gives type 1. The role text is not looked
    // at and role_type stays 0.
    SessionRecord(int id, std::string key, std::string name, const std::string& type_text,
                  const std::string& /*role_text*/)
        : id(id), key(std::move(key)), name(std::move(name)), type(type_text == "Local" ? 0 : 1)
    {
    }
};
