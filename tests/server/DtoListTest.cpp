// Which lists turn a non-object element into an initial record and which skip
// it, and the reader-specific member sets of the identity and image services.
#include "server/Dto.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>

namespace {

// Pins down what list readers do with elements that are no objects, and which members a reader
// takes when a record is read alone or inside a list. Most tests parse a JSON literal with
// jsonValue, run one or more readers on it and compare the records. This mixed list has five
// elements, two of them objects, so a reader that keeps one record per element gives 5 and one
// that skips non-objects gives 2. The pending-task list does neither and throws, and the ROI-group
// list gives one empty group where other lists are empty.
const char* kMixed = R"([7, {"key":"k1","name":"n1"}, "s", null, {"name":"n2"}])";

TEST(DtoList, StandardListsKeepOneRecordPerElement)
{
    const QJsonValue v = jsonValue(kMixed);
    const auto groups = Http::ParseGroupList(v);
    ASSERT_EQ(groups.size(), 5u);
    // The number 7 became an initial record and kept its place, so a record's index still matches
    // the index in the reply.
    EXPECT_EQ(groups[0].key, "");
    EXPECT_EQ(groups[0].name, "");
    EXPECT_EQ(groups[1].key, "k1");
    EXPECT_EQ(groups[1].name, "n1");
    // Index 4 is the last object of the sample: the text and the null before it took up places 2
    // and 3.
    EXPECT_EQ(groups[4].name, "n2");

    EXPECT_EQ(Http::ParseUserList(v).size(), 5u);
    EXPECT_EQ(Http::ParseSessionList(v).size(), 5u);
    EXPECT_EQ(Http::ParseClaimList(v).size(), 5u);
    EXPECT_EQ(Http::ParseRoleList(v).size(), 5u);
    EXPECT_EQ(Http::ParseImagesetList(v).size(), 5u);
    EXPECT_EQ(Http::ParseImageGetList(v).size(), 5u);
    EXPECT_EQ(Http::ParseRoiList(v).size(), 5u);
    EXPECT_EQ(Http::ParseIterationList(v).size(), 5u);
    EXPECT_EQ(Http::ParseModelList(v).size(), 5u);
    EXPECT_EQ(Http::ParseModelWithParamsList(v).size(), 5u);
    EXPECT_EQ(Http::ParsePredictionRoiList(v).size(), 5u);
    EXPECT_EQ(Http::ParseDatasetEvaluationResultList(v).size(), 5u);
    EXPECT_EQ(Http::ParseModelWithParamsAuditList(v).size(), 5u);
    EXPECT_EQ(Http::ParseTaskAuditList(v).size(), 5u);
    EXPECT_EQ(Http::ParseTypeList(v).size(), 5u);
    EXPECT_EQ(Http::ParseRoiGroupList(v).size(), 5u);
}

// The pending-task list decides that a task is gone: only a list of objects
// reads as one; anything else is a failed reply, never an empty list.
TEST(DtoList, PendingTaskListReadsOnlyAListOfObjects)
{
    // An empty object is still an object, so it counts as a task with initial values.
    const auto tasks = Http::ParsePendingTaskList(jsonValue(R"([{"key":"k1"}, {}])"));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].key, "k1");
    // An initial pending task has no percentage key, so -1.
    EXPECT_EQ(tasks[1].percentage, -1);
    EXPECT_TRUE(Http::ParsePendingTaskList(jsonValue("[]")).empty());
    // The mixed list must fail as a whole although two of its elements are objects: dropping the
    // others would make their tasks look gone. An empty object is refused too, because only an
    // array is a list.
    for (const char* wrong : {kMixed, "[1,2]", R"("tasks")", "{}", "null", "3"}) {
        // Names the input in a failure message, which the loop would otherwise leave open.
        SCOPED_TRACE(wrong);
        EXPECT_THROW(Http::ParsePendingTaskList(jsonValue(wrong)), Http::Json::ShapeError);
    }
}

TEST(DtoList, SkippingListsDropNonObjects)
{
    const QJsonValue v = jsonValue(kMixed);
    // Compared with a signed 2 because this reader returns a Qt container, whose size is signed;
    // the standard containers below need 2u.
    EXPECT_EQ(Http::ParseCustomNodeList(v).size(), 2);
    EXPECT_EQ(Http::ParseDefectGenAIList(v).size(), 2u);
    EXPECT_EQ(Http::ParseAuditInspectionPoints(v).size(), 2u); // names "" and "n2"
    EXPECT_EQ(Http::ParsePipelineNames(v).size(), 2u); // "n1" and "n2"
}

class DtoListOfNonArray : public testing::TestWithParam<const char*>
{
};

// The pending-task and ROI-group lists are left out on purpose of this rule: for null or a number
// the first throws and the second gives one empty group. An empty array is among the cases as
// well, so these readers give the same result for "no elements" and "not a list".
TEST_P(DtoListOfNonArray, IsEmpty)
{
    const QJsonValue v = jsonValue(GetParam());
    EXPECT_TRUE(Http::ParseUserList(v).empty());
    EXPECT_TRUE(Http::ParseGroupList(v).empty());
    EXPECT_TRUE(Http::ParseImageGetList(v).empty());
    EXPECT_TRUE(Http::ParseIterationList(v).empty());
    EXPECT_TRUE(Http::ParseModelList(v).empty());
    EXPECT_TRUE(Http::ParseCustomNodeList(v).isEmpty());
    EXPECT_TRUE(Http::ParseDefectGenAIList(v).empty());
    EXPECT_TRUE(Http::ParsePipelineNames(v).empty());
    EXPECT_TRUE(Http::ParseTypeList(v).empty());
    EXPECT_TRUE(Http::ParseAuditInspectionPoints(v).empty());
    EXPECT_TRUE(Http::ParseAuditAcquisitions(v).acquisitions.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DtoListOfNonArray,
                         testing::Values("", "null", "3", "\"[]\"", "{\"key\":\"k\"}", "[]"),
                         NameByValue());

TEST(DtoList, ListElementsHoldTheirServerOrderAndDuplicates)
{
    // The second "b" is neither merged with the first nor sorted next to it.
    const auto users = Http::ParseUserList(jsonValue(R"([{"key":"b"},{"key":"a"},{"key":"b"}])"));
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].key, "b");
    EXPECT_EQ(users[1].key, "a");
    EXPECT_EQ(users[2].key, "b");
}

// The same user JSON gives different records by route. Read alone as a value, id stays 0 and
// created_date empty although both are in the JSON; read as a list element, they come out as 12
// and "2024-01-01". Code that needs either member must not take it from the single value reader.
TEST(DtoUserReaders, ValueReaderSkipsIdAndCreatedDate)
{
    const char* json = R"({"key":"k","id":12,"username":"ann","password":"pw","created_date":"2024-01-01","role":"admin"})";
    const Http::DtoUser single = Http::ParseUser(jsonValue(json));
    EXPECT_EQ(single.key, "k");
    EXPECT_EQ(single.username, "ann");
    EXPECT_EQ(single.password, "pw");
    EXPECT_EQ(single.role, "admin");
    EXPECT_EQ(single.id, 0);
    EXPECT_EQ(single.created_date, "");

    // Wraps the very same object in an array, so that any difference in the result comes from the
    // reader and not from the input.
    const auto list = Http::ParseUserList(jsonValue((std::string("[") + json + "]").c_str()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 12);
    EXPECT_EQ(list[0].created_date, "2024-01-01");
    EXPECT_EQ(list[0].password, "pw");
}

// Here the list is the poorer form, the other way round from users: an element keeps its key and
// name, while the dates, the user key and the usage type are filled only when the imageset is read
// alone.
TEST(DtoImagesetReaders, ListElementsHoldKeyAndNameOnly)
{
    const char* json = R"({"key":"k","name":"n","created_date":"c","modified_date":"m","user_key":"u","usage_type":1})";
    const auto list = Http::ParseImagesetList(jsonValue((std::string("[") + json + "]").c_str()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "k");
    EXPECT_EQ(list[0].name, "n");
    EXPECT_EQ(list[0].created_date, "");
    EXPECT_EQ(list[0].modified_date, "");
    EXPECT_EQ(list[0].user_key, "");
    // The JSON says 1, so 0 shows that the member was not read.
    EXPECT_EQ(list[0].usage_type, 0);

    const Http::DtoImageset single = Http::ParseImageset(jsonValue(json));
    // The JSON has no id, so this is just the initial value.
    EXPECT_EQ(single.id, 0);
    EXPECT_EQ(single.created_date, "c");
    EXPECT_EQ(single.modified_date, "m");
    EXPECT_EQ(single.user_key, "u");
    EXPECT_EQ(single.usage_type, 1);
    EXPECT_EQ(Http::ParseImageset(jsonValue(R"({"key":"k"})")).usage_type, 0);
}

TEST(DtoImageGetReaders, AssignTypeOnlyInListElements)
{
    const char* json = R"({"key":"k","name":"a.png","width":640,"height":480,"channel":3,"extension":".png","hash":"h","user_key":"u","assign_type":"train"})";
    const Http::DtoImageGet single = Http::ParseImageGet(jsonValue(json));
    EXPECT_EQ(single.width, 640);
    EXPECT_EQ(single.height, 480);
    EXPECT_EQ(single.channel, 3);
    EXPECT_EQ(single.extension, ".png");
    EXPECT_EQ(single.hash, "h");
    EXPECT_EQ(single.user_key, "u");
    // The JSON does hold "train", but the single reader leaves the member empty; the list below
    // does read it.
    EXPECT_EQ(single.assign_type, "");

    // The second element has a number as its type, which gives an empty text and not "2".
    const auto list = Http::ParseImageGetList(jsonValue(R"([{"assign_type":"train"},{"assign_type":2}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].assign_type, "train");
    EXPECT_EQ(list[1].assign_type, "");
}

TEST(DtoSynchResults, ReadCountsAndKeyLists)
{
    const auto s = Http::ParseSynchSessionResult(jsonValue(R"({"created":2,"updated":"3","deleted":1})"));
    EXPECT_EQ(s.created, 2);
    // The count came as the text "3", and text is not converted to a number.
    EXPECT_EQ(s.updated, 0);
    EXPECT_EQ(s.deleted, 1);

    const auto r = Http::ParseSynchImageResult(jsonValue(R"({"uploaded":["a",5],"deleted":"x"})"));
    // The 5 is kept as an empty string instead of being skipped, so the list is as long as the one
    // in the reply. A "deleted" that is no array gives an empty list.
    ASSERT_EQ(r.uploaded.size(), 2u);
    EXPECT_EQ(r.uploaded[0], "a");
    EXPECT_EQ(r.uploaded[1], "");
    EXPECT_TRUE(r.deleted.empty());
    EXPECT_TRUE(Http::ParseSynchImageResult(jsonValue("[1]")).uploaded.empty());
}

TEST(DtoRoleReaders, ClaimsStayEmpty)
{
    const auto role = Http::ParseRole(jsonValue(R"({"key":"r","name":"admin","claims":[{"key":"c"}]})"));
    EXPECT_EQ(role.key, "r");
    EXPECT_EQ(role.name, "admin");
    // The JSON does carry a claim; the role reader leaves it out.
    EXPECT_TRUE(role.claims.empty());
}

// The ROI-group reply.

TEST(DtoRoiGroupList, SingleObjectIsOneGroup)
{
    // A bare object is accepted in place of an array and counts as a list of one.
    const auto groups = Http::ParseRoiGroupList(jsonValue(R"({"key":"g","name":"Screws","imageset_key":"i"})"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].key, "g");
    EXPECT_EQ(groups[0].name, "Screws");
    EXPECT_EQ(groups[0].imageset_key, "i");
}

class DtoRoiGroupEmptyForms : public testing::TestWithParam<const char*>
{
};

// Even an empty array gives one group here, so for these inputs the result's first element exists,
// and an empty result can't be used as the sign for "no groups". Callers have to look at the key
// or the ROIs instead.
TEST_P(DtoRoiGroupEmptyForms, GiveOneEmptyGroup)
{
    const auto groups = Http::ParseRoiGroupList(jsonValue(GetParam()));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].key, "");
    EXPECT_EQ(groups[0].name, "");
    EXPECT_EQ(groups[0].imageset_key, "");
    EXPECT_TRUE(groups[0].rois.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DtoRoiGroupEmptyForms, testing::Values("[]", "null", "", "5", "\"g\""),
                         NameByValue());

TEST(DtoRoiGroupList, ReadsRoisGeometriesAndStates)
{
    // The literal mixes good and bad parts at each level: a number among the geometries, a number
    // among the ROIs, colors that are missing, empty or of the wrong kind, and a "rois" that is
    // text.
    const char* json = R"J([{"key":"g1","name":"A","imageset_key":"i","rois":[
        {"key":"r1","name":"roi","image_key":"img","is_locked":true,"is_whole_image_roi":true,"is_approved":true,
         "geoms":[{"key":"g","wkt":"POINT(1 2)"}, 4],
         "states":[{"key":"s1","name":"OK","color":"#00FF00"},{"key":"s2","name":"NG"},{"key":"s3","color":""},
                   {"key":"s4","color":5}]},
        3,
        {"key":"r2"}]},
      {"key":"g2","rois":"none"}])J";
    const auto groups = Http::ParseRoiGroupList(jsonValue(json));
    ASSERT_EQ(groups.size(), 2u);
    const Http::DtoRoiGroup& g = groups[0];
    ASSERT_EQ(g.rois.size(), 3u);
    const Http::DtoRoi& r = g.rois[0];
    EXPECT_EQ(r.key, "r1");
    EXPECT_EQ(r.image_key, "img");
    EXPECT_TRUE(r.is_locked);
    EXPECT_TRUE(r.is_whole_image_roi);
    // is_approved is true in the JSON but is not taken over, unlike the two flags before it.
    EXPECT_FALSE(r.is_approved);
    ASSERT_EQ(r.geoms.size(), 2u);
    EXPECT_EQ(r.geoms[0].wkt, "POINT(1 2)");
    // The 4 in "geoms" became an empty geometry and was not skipped.
    EXPECT_EQ(r.geoms[1].key, "");
    ASSERT_EQ(r.states.size(), 4u);
    EXPECT_EQ(r.states[0].color, "#00FF00");
    // A state without a usable color gets red. The next two checks cover an empty text and a
    // number, which fall back in the same way.
    EXPECT_EQ(r.states[1].color, "#FF0000");
    EXPECT_EQ(r.states[2].color, "#FF0000");
    EXPECT_EQ(r.states[3].color, "#FF0000");
    // The bare 3 between the two ROIs holds its place as an initial record, so "r2" stays at index
    // 2.
    EXPECT_EQ(g.rois[1].key, "");
    EXPECT_FALSE(g.rois[2].is_locked);
    EXPECT_TRUE(g.rois[2].states.empty());
    EXPECT_TRUE(groups[1].rois.empty());
}

// The plain ROI list reads fewer members than the ROIs inside a group: the same flags and states
// are in the JSON here but stay false and empty, while the geometries are read by both.
TEST(DtoRoiList, HasNoFlagsAndNoStates)
{
    const auto rois = Http::ParseRoiList(jsonValue(
        R"J([{"key":"r","name":"n","image_key":"i","is_locked":true,"is_whole_image_roi":true,
             "geoms":[{"key":"g","wkt":"POLYGON((0 0,1 0,1 1,0 0))"}],"states":[{"key":"s"}]}])J"));
    ASSERT_EQ(rois.size(), 1u);
    EXPECT_EQ(rois[0].key, "r");
    EXPECT_EQ(rois[0].name, "n");
    EXPECT_EQ(rois[0].image_key, "i");
    EXPECT_FALSE(rois[0].is_locked);
    EXPECT_FALSE(rois[0].is_whole_image_roi);
    EXPECT_TRUE(rois[0].states.empty());
    ASSERT_EQ(rois[0].geoms.size(), 1u);
    EXPECT_EQ(rois[0].geoms[0].key, "g");
}

} // namespace
