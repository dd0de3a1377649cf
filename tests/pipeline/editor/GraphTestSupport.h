/*
 * Fixture that gives each test a new graph over the registered node models, with short helpers to
 * add, connect and count. It is shared by the document and view tests.
 */
#pragma once
#include "tests/pipeline/editor/nodes/NodeTestSupport.h"

#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/NodeRegistry.h"

#include <nodes/Node>
#include <nodes/NodeState>

#include <memory>

// A graph model over the full registry, with the shared server lists filled.
class GraphTest : public RemoteListsTest
{
public:
    void SetUp() override
    {
        RemoteListsTest::SetUp();
        // The counter outlives a single graph, so without the reset branch names would depend on
        // which tests ran before.
        resetBranchNameCounter();
        graph = std::make_unique<PipelineGraphModel>(registerNodeModels());
    }
    void TearDown() override
    {
        // The graph goes before the base class takes down the lists it was built over.
        graph.reset();
        RemoteListsTest::TearDown();
    }

    using NodeId = PipelineGraphModel::NodeId;
    NodeId add(const char* type, QPointF at = QPointF())
    {
        const NodeId id = graph->addNode(QString::fromUtf8(type));
        EXPECT_NE(id, PipelineGraphModel::InvalidNodeId) << type;
        graph->setNodePosition(id, at);
        return id;
    }
    bool connect(NodeId out, unsigned outPort, NodeId in, unsigned inPort = 0)
    {
        return graph->addConnection(ConnectionId{out, outPort, in, inPort});
    }
    bool has(NodeId out, unsigned outPort, NodeId in, unsigned inPort = 0) const
    {
        return graph->connectionExists(ConnectionId{out, outPort, in, inPort});
    }
    unsigned outputs(NodeId id) const
    {
        // Counts the output ports that exist, connected or not.
        return static_cast<unsigned>(graph->node(id)->nodeState().getEntries(QtNodes::PortType::Out).size());
    }

    std::unique_ptr<PipelineGraphModel> graph;
};
