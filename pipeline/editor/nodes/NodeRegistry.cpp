/*
 * Turns stored node names into node models and takes in the server's model list.
 * registerNodeModels fills a registry with creator functions, registerCustomNodeModel can add more
 * to it later, and createNodeModel runs the creator whose name matches. End Branch nodes take
 * their default names from a global counter, so the order of creation decides the numbers.
 */
#include "pipeline/editor/nodes/NodeRegistry.h"

#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "pipeline/editor/nodes/ImageProcessingModels.h"
#include "pipeline/editor/nodes/ImagesetModels.h"
#include "server/RemoteLists.h"

#include <algorithm>

int branchNameCounter = 1;

void resetBranchNameCounter()
{
    branchNameCounter = 1;
}

// Each call uses up a number, even if the node is thrown away or renamed: after a reset the first
// two calls give branch_name_1 and branch_name_2.
std::unique_ptr<EndBranchModel> makeEndBranchModel()
{
    auto model = std::make_unique<EndBranchModel>();
    model->setBranchName(QStringLiteral("branch_name_%1").arg(branchNameCounter));
    ++branchNameCounter;
    return model;
}

namespace {

// Model needs a default constructor and a name of its own, which the library uses as the key. The
// creator runs anew for each node.
template <class Model>
void add(QtNodes::DataModelRegistry& registry, const char* category)
{
    registry.registerModel<Model>([] { return std::make_unique<Model>(); }, QLatin1String(category));
}

} // namespace

// A class missing from this list cannot be made by createNodeModel, so a new node type needs a
// line here as well as its class.
std::shared_ptr<QtNodes::DataModelRegistry> registerNodeModels()
{
    auto registry = std::make_shared<QtNodes::DataModelRegistry>();
    auto& r = *registry;
    add<SourceImagesetModel>(r, "I/O");
    add<TargetImagesetModel>(r, "I/O");
    add<ResizeFactorModel>(r, "IMAGE PROCESSING");
    add<ResizeResolutionModel>(r, "IMAGE PROCESSING");
    add<CropEdgesModel>(r, "IMAGE PROCESSING");
    add<FlipModel>(r, "IMAGE PROCESSING");
    add<RotateModel>(r, "IMAGE PROCESSING");
    add<ShiftModel>(r, "IMAGE PROCESSING");
    add<GrayscaleModel>(r, "IMAGE PROCESSING");
    add<InvertColorModel>(r, "IMAGE PROCESSING");
    add<SizeFilterModel>(r, "IMAGE PROCESSING");
    add<OcrReadoutModel>(r, "OCR");
    add<StringFilterModel>(r, "OCR");
    add<MedianFilterModel>(r, "IMAGE PROCESSING");
    add<DetectionModel>(r, "AI MODELS");
    add<ClassificationModel>(r, "AI MODELS");
    add<SemanticSegmentationModel>(r, "AI MODELS");
    add<AnomalyModel>(r, "AI MODELS");
    add<StateConditionModel>(r, "BRANCHING");
    add<ForkModel>(r, "BRANCHING");
    add<PredictionPositionFilterModel>(r, "PREDICTIONS");
    add<PredictionRotationFilterModel>(r, "PREDICTIONS");
    // Does not go through add, which would construct the model directly and skip the numbered
    // branch name.
    r.registerModel<EndBranchModel>([] { return makeEndBranchModel(); }, QStringLiteral("BRANCHING"));
    add<SerialBranchModel>(r, "BRANCHING");
    add<PredictionCropModel>(r, "PREDICTIONS");
    return registry;
}

std::unique_ptr<QtNodes::NodeDataModel> createNodeModel(const QtNodes::DataModelRegistry& registry, const QString& name)
{
    for (const auto& entry : registry.registeredModelCreators())
        if (entry.first == name)
            return entry.second();
    // Reached for a name that is not registered, so callers have to test the result.
    return nullptr;
}

CustomNodePrompt registerCustomNodeModel(QtNodes::DataModelRegistry& registry, const QString& name,
                                         const QString& prompt)
{
    // Tested before a holder is made. The existing creator reads its own holder, so a second one
    // given to the caller would change nothing.
    if (registry.registeredModelCreators().count(QStringLiteral("CustomNode_") + name) != 0)
        return nullptr;
    // The creator and the caller share this string. It is read each time a node is made, so a
    // later change reaches the next node without registering again.
    auto held = std::make_shared<QString>(prompt);
    registry.registerModel<CustomNodeModel>(
        [name, held] { return std::make_unique<CustomNodeModel>(name, *held); }, QStringLiteral("CUSTOM NODES"));
    return held;
}

void receiveModelsWithParams(std::vector<Http::DtoModelWithParams> models)
{
    // Changes only the bytes A to Z, so the order does not depend on the locale and UTF-8 bytes
    // stay whole. Unfolded, "Zebra" would come before "apple", since Z is 90 and a is 97.
    auto folded = [](const std::string& s) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Stable, so names that fold to the same text, such as "Cat" and "cat", stay in the order they
    // arrived.
    std::stable_sort(models.begin(), models.end(),
                     [&](const Http::DtoModelWithParams& a, const Http::DtoModelWithParams& b) {
                         return folded(a.name) < folded(b.name);
                     });
    replaceRemoteModels(models);
}
