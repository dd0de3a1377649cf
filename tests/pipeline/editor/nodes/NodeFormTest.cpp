/*
 * Checks the JSON that pipeline node models save and load, using a table with a row for each
 * registered model. Each row is run through four models made from the registry: a fresh one, one
 * that reloads the fresh JSON, one given just its name and type, and one given text where other
 * values belong. The expected defaults rest on the server lists that the fixture fills before each
 * test and on the branch name counter, which outlives a single model. The remaining tests cover
 * registration, branch naming, connection policies and the sorting of received server models.
 */
#include "tests/pipeline/editor/nodes/NodeTestSupport.h"

#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "pipeline/editor/nodes/ImageProcessingModels.h"
#include "pipeline/editor/nodes/ImagesetModels.h"
#include "pipeline/editor/nodes/NodeRegistry.h"

#include <QComboBox>
#include <QJsonArray>

namespace {

// A null fresh means that freshKeys builds the keys from kDet, and a null missing means that a
// bare load must give the same keys as a fresh model. mistyped holds just the keys that change, so
// "{}" says that wrongly typed values fall back to the fresh ones. In ResizeScaleModel, a fresh
// factor of 100 becomes 1 when the loaded value is text.
struct FormCase
{
    const char* name;
    const char* fresh;     // keys besides model-name and type
    const char* missing;   // after loading only model-name and type
    const char* mistyped;  // overrides of fresh after loading every non-text value as text
};

// The outer braces are left out because freshKeys adds them. The key and the three states must
// match the first detection model in the fixture, det-1 with ok, scratch and dent.
const char* const kDet = R"("model-key":"det-1","states":[{"checked":true,"state":"ok"},{"checked":true,"state":"scratch"},{"checked":true,"state":"dent"}],"threshold":50,"gallery-save":false)";

// TargetImagesetModel shows the three columns at work: a fresh model has gallery-save true, while
// a load without the key, or with text in it, gives false. Its imageset-name is text already, so
// the mistyped run keeps it.
const FormCase kCases[] = {
    {"SourceImagesetModel", R"({"imageset-key":"is-a","imageset-name":"Alpha"})", nullptr, "{}"},
    {"TargetImagesetModel", R"({"imageset-name":"target_imageset_name","gallery-save":true})",
     R"({"imageset-name":"","gallery-save":false})", R"({"gallery-save":false})"},
    {"ResizeScaleModel", R"({"factor":100,"interpolation-method":0})", nullptr, R"({"factor":1})"},
    {"ResizeResolutionModel", R"({"width":1000,"height":1000,"interpolation-method":0})",
     R"({"width":1,"height":1,"interpolation-method":0})", R"({"width":1,"height":1})"},
    {"CropVariableModel", R"({"top":0,"left":0,"right":0,"bottom":0})", nullptr, "{}"},
    {"FlipModel", R"({"flip-axis":0})", nullptr, "{}"},
    {"RotateModel", R"({"angle":0,"negative-space-fill":0})", nullptr, "{}"},
    {"ShiftModel", R"({"x-shift":0,"y-shift":0,"negative-space-fill":0})", nullptr, "{}"},
    {"GrayscaleModel", "{}", nullptr, "{}"},
    {"InvertColorModel", "{}", nullptr, "{}"},
    {"SizeFilterModel", R"({"area":0,"method":0,"gallery-save":false})", nullptr, "{}"},
    {"OcrReadoutModel",
     R"({"reading-direction":0,"line-number":0,"char-start":0,"char-end":0,"gallery-save":false,"single-mode":false})",
     nullptr, "{}"},
    {"StringFilterModel", R"({"strings":[]})", nullptr, "{}"},
    {"MedianFilterModel", R"({"amount":1})", nullptr, "{}"},
    {"DetectionModel", nullptr, R"({"model-key":"","states":[],"threshold":50,"gallery-save":false})", "{}"},
    {"ClassificationModel", R"({"model-key":"cls-1","gallery-save":false})",
     R"({"model-key":"","gallery-save":false})", "{}"},
    {"SemanticSegmentationModel", nullptr,
     R"({"model-key":"","states":[],"threshold":50,"gallery-save":false,"connected-model-key":""})", "{}"},
    {"AnomalyDetectionModel", R"({"model-key":"an-1","threshold":50,"gallery-save":false})",
     R"({"model-key":"","threshold":50,"gallery-save":false})", "{}"},
    {"StateConditionModel", R"({"states":[],"connected-model-key":"","single-output":false})", nullptr, "{}"},
    {"ForkModel", R"({"outputNumber":0})", nullptr, "{}"},
    {"PredictionPositionFilterModel",
     R"({"percentage_top":0,"percentage_left":0,"percentage_right":0,"percentage_bottom":0,"gallery-save":false})",
     nullptr, "{}"},
    {"PredictionRotationFilterModel", R"({"angle":0,"gallery-save":false})", nullptr, "{}"},
    {"EndBranchModel", R"({"branch-name":"branch_name_1","out-of-scope":false})",
     R"({"branch-name":"","out-of-scope":false})", "{}"},
    {"SerialBranchModel", "{}", nullptr, "{}"},
    {"Prediction Crop", R"({"top":0,"left":0,"right":0,"bottom":0,"gallery-save":false})", nullptr, "{}"},
};

// Runs parallel to kCases: entry i is the type number saved by row i, so a row added, removed or
// moved there needs the same change here. FlipModel, at index 5, must save type 9.
const int kTypes[] = {0, 1, 6, 5, 10, 9, 3, 2, 8, 7, 17, 18, 28, 19, 14, 12, 16, 20, 21, 22, 23, 24, 25, 27, 26};

// The object comes in by value, so the caller's keys stay as they were and the two extra ones go
// into the returned copy.
QJsonObject withEnvelope(QJsonObject o, const QString& name, int type)
{
    o.insert(QStringLiteral("model-name"), name);
    o.insert(QStringLiteral("type"), type);
    return o;
}

QJsonObject freshKeys(const FormCase& c)
{
    if (c.fresh)
        return json(c.fresh);
    QJsonObject o = json((std::string("{") + kDet + "}").c_str());
    // seg-1 has the same three states as det-1 in the fixture, so the shared text fits once the
    // key is replaced and the connected key, empty by default, is added.
    if (QString(c.name) == "SemanticSegmentationModel") {
        o.insert("model-key", "seg-1");
        o.insert("connected-model-key", "");
    }
    return o;
}

std::unique_ptr<PipelineNodeModel> make(QtNodes::DataModelRegistry& registry, const char* name)
{
    auto made = createNodeModel(registry, QString::fromUtf8(name));
    // ASSERT_TRUE cannot be used in a function that returns a value, so an unknown name is
    // recorded as a failure and the caller gets a null pointer.
    EXPECT_TRUE(made) << name;
    return std::unique_ptr<PipelineNodeModel>(dynamic_cast<PipelineNodeModel*>(made.release()));
}

} // namespace

using NodeForm = RemoteListsTest;

TEST_F(NodeForm, EveryRegisteredModelSavesItsNameTypeAndDefaultsAndLoadsThemBack)
{
    auto registry = registerNodeModels();
    // Fails when a model is registered without a row in the table, which would otherwise go
    // untested.
    ASSERT_EQ(registry->registeredModelCreators().size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const FormCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        // Without the reset, the default name of EndBranchModel would depend on how many were made
        // before; the table expects branch_name_1.
        resetBranchNameCounter();
        auto model = make(*registry, c.name);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->name(), QString::fromUtf8(c.name));
        const QJsonObject fresh = model->save();
        EXPECT_EQ(text(fresh), text(withEnvelope(freshKeys(c), c.name, kTypes[i])));
        EXPECT_TRUE(fresh.value("type").isDouble());

        // For EndBranchModel this second model has already counted on to 2, so a match shows that
        // load replaced the name.
        auto reloaded = make(*registry, c.name);
        reloaded->load(fresh);
        EXPECT_EQ(text(reloaded->save()), text(fresh));

        // Absent keys need not give the values of a fresh model: ResizeResolutionModel starts at
        // 1000 by 1000 but loads as 1 by 1.
        auto bare = make(*registry, c.name);
        bare->load(withEnvelope(QJsonObject(), c.name, kTypes[i]));
        const QJsonObject missing = c.missing ? json(c.missing) : freshKeys(c);
        EXPECT_EQ(text(bare->save()), text(withEnvelope(missing, c.name, kTypes[i])));

        QJsonObject wrong = fresh;
        // keys() returns a list of its own, so the loop can replace values in the object it walks.
        // Text values are skipped because "bad" would have the right type there.
        for (const QString& key : wrong.keys())
            if (key != "model-name" && key != "type" && !wrong.value(key).isString())
                wrong.insert(key, "bad");
        auto mistyped = make(*registry, c.name);
        mistyped->load(wrong);
        QJsonObject expected = fresh;
        const QJsonObject overrides = json(c.mistyped);
        for (const QString& key : overrides.keys())
            expected.insert(key, overrides.value(key));
        EXPECT_EQ(text(mistyped->save()), text(expected));
    }
}

TEST_F(NodeForm, RegistryCategoriesAndUnregisteredModels)
{
    auto registry = registerNodeModels();
    // Held by reference, so the custom node registered further down shows up in it.
    const auto& categories = registry->registeredModelsCategoryAssociation();
    EXPECT_EQ(categories.at("SizeFilterModel"), "IMAGE PROCESSING");
    EXPECT_EQ(categories.at("Prediction Crop"), "PREDICTIONS");
    EXPECT_EQ(categories.at("StringFilterModel"), "OCR");
    EXPECT_EQ(categories.at("AnomalyDetectionModel"), "AI MODELS");
    EXPECT_EQ(categories.at("EndBranchModel"), "BRANCHING");
    // A name that is not registered must give an empty result, not a model of some other kind.
    for (const char* retired : {"ResizeToSideModel", "DetectionInMemoryModel", "ClassificationInMemoryModel",
                                "CropAllSidesModel", "AnomalyModel"})
        EXPECT_FALSE(createNodeModel(*registry, retired)) << retired;
    // Both calls use one name, and the description checked at the end must still be the one given
    // first.
    registerCustomNodeModel(*registry, "detect_scratches", "finds scratches");
    registerCustomNodeModel(*registry, "detect_scratches", "a second registration changes nothing");
    auto custom = make(*registry, "CustomNode_detect_scratches");
    ASSERT_TRUE(custom);
    EXPECT_EQ(categories.at("CustomNode_detect_scratches"), "CUSTOM NODES");
    EXPECT_EQ(dynamic_cast<CustomNodeModel*>(custom.get())->description(), "finds scratches");
}

TEST_F(NodeForm, EndBranchNamesCountFromOneAfterEachReset)
{
    auto registry = registerNodeModels();
    resetBranchNameCounter();
    auto first = make(*registry, "EndBranchModel");
    auto second = make(*registry, "EndBranchModel");
    EXPECT_EQ(first->save().value("branch-name").toString(), "branch_name_1");
    EXPECT_EQ(second->save().value("branch-name").toString(), "branch_name_2");
    // A loaded node takes its saved name but still counts.
    auto loaded = make(*registry, "EndBranchModel");
    // The blanks around the name are trimmed on load, while the one inside it stays.
    loaded->load(json(R"({"branch-name":" line A "})"));
    EXPECT_EQ(loaded->save().value("branch-name").toString(), "line A");
    // The loaded node used up number 3 when it was made, so the next name ends in 4.
    EXPECT_EQ(make(*registry, "EndBranchModel")->save().value("branch-name").toString(), "branch_name_4");
    resetBranchNameCounter();
    EXPECT_EQ(make(*registry, "EndBranchModel")->save().value("branch-name").toString(), "branch_name_1");
}

TEST_F(NodeForm, EveryPortTakesOneConnectionButTheOutputImagesetInput)
{
    auto registry = registerNodeModels();
    using Policy = QtNodes::NodeDataModel::ConnectionPolicy;
    for (const FormCase& c : kCases) {
        auto model = make(*registry, c.name);
        // The row name picks the expected input policy; the output is held to one connection for
        // this model too.
        const bool target = QString(c.name) == "TargetImagesetModel";
        EXPECT_EQ(model->portInConnectionPolicy(0), target ? Policy::Many : Policy::One) << c.name;
        EXPECT_EQ(model->portOutConnectionPolicy(0), Policy::One) << c.name;
        EXPECT_EQ(model->dataType(QtNodes::PortType::In, 0)->id(), "data");
    }
}

TEST_F(NodeForm, ServerModelsAreSortedCaseFoldedAndFiledByExactType)
{
    // Six models go in and three are filed under detection: Gamma is left out because its type has
    // a capital D, and eps because its type matches none of the lists.
    receiveModelsWithParams({trainedModel("1", "beta", "detection"), trainedModel("2", "Alpha", "detection"),
                             trainedModel("3", "Gamma", "Detection"), trainedModel("4", "delta", "anomaly_detection"),
                             trainedModel("5", "eps", "other"), trainedModel("6", "_under", "detection")});
    ASSERT_EQ(remoteModels.detection.size(), 3u);
    // ASCII folding only: "_" (0x5F) sorts before every small letter.
    EXPECT_EQ(remoteModels.detection[0].name, "_under");
    EXPECT_EQ(remoteModels.detection[1].name, "Alpha");
    EXPECT_EQ(remoteModels.detection[2].name, "beta");
    EXPECT_EQ(remoteModels.anomaly_detection.size(), 1u);
    // SetUp had filled this list and the next one, so receiving models must also empty the lists
    // for which nothing came.
    EXPECT_TRUE(remoteModels.classification.empty());
    EXPECT_TRUE(remoteModels.semseg.empty());
    DetectionModel node;
    // The combo box follows the sorted list, so index 1 names the same model in both.
    EXPECT_EQ(node.comboBox()->itemText(1), "Alpha");

    // Output is captured around the second receipt alone, so the zero counts cannot come from an
    // earlier one.
    testing::internal::CaptureStdout();
    receiveModelsWithParams({});
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"REMOTE MODELS (CLASSIFICATION) : 0", "REMOTE MODELS (DETECTION) : 0",
                             "REMOTE MODELS (SEMSEG) : 0", "REMOTE MODELS (ANOMALY) : 0"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_TRUE(remoteModels.detection.empty());
}
