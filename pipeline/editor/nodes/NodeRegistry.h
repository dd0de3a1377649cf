#pragma once
#include "server/DtoModels.h"

#include <nodes/DataModelRegistry>

#include <QString>
#include <memory>
#include <vector>

class EndBranchModel;

// The registry that makes node models by their stored name: the 25 models
// of the palette, in palette-table order, each under its category.
std::shared_ptr<QtNodes::DataModelRegistry> registerNodeModels();

// A new model of the registered name, or none. Looks the name up by walking
// the creators: the library's own lookup may hash names differently from
// the registering code, so it is not used.
std::unique_ptr<QtNodes::NodeDataModel> createNodeModel(const QtNodes::DataModelRegistry& registry, const QString& name);

// The prompt that new nodes of a registered custom node model are made with;
// whoever holds it may change it when the server's prompt changes.
using CustomNodePrompt = std::shared_ptr<QString>;

// One custom node of the server under "CUSTOM NODES", as "CustomNode_" + name.
// Answers the holder of the model's prompt, or null when the registry already
// held that model name (its creator then stays as it was).
CustomNodePrompt registerCustomNodeModel(QtNodes::DataModelRegistry& registry, const QString& name,
                                         const QString& prompt);

// Numbers the default names of new End Branch nodes ("branch_name_%1");
// starts at 1 and is set back to 1 whenever a pipeline is opened.
extern int branchNameCounter;
void resetBranchNameCounter();
std::unique_ptr<EndBranchModel> makeEndBranchModel();

// The server's trained models: sorted by name with ASCII capitals folded,
// then filed by exact model type into the lists the nodes draw on (the same
// lists the login screen fills), with the four count lines.
void receiveModelsWithParams(std::vector<Http::DtoModelWithParams> models);
