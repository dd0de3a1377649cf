/*
 * Gives the nodes of a QtNodes scene small numeric ids and exposes the graph through them. The
 * scene owns nodes and connections, while this class maps ids to the scene's uuids and back, from
 * the scene's own signals. m_pendingId carries a wanted id from placeModel into the creation
 * handler, m_dying marks nodes under removal, and m_quiet silences outgoing signals. Loading
 * prepares the models, clears the scene, places the nodes and then connects them; refreshPorts
 * swaps one node under an unchanged id.
 */
#include "pipeline/editor/PipelineGraphModel.h"

#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/nodes/PipelineNodeModel.h"

#include <nodes/Connection>
#include <nodes/Node>
#include <nodes/NodeDataModel>
#include <nodes/NodeGeometry>
#include <nodes/NodeState>
#include <nodes/internal/NodeGraphicsObject.hpp>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using QtNodes::Connection;
using QtNodes::Node;
using QtNodes::PortType;

PipelineGraphModel::PipelineGraphModel(std::shared_ptr<QtNodes::DataModelRegistry> registry, QObject* parent)
    : QObject(parent), m_registry(std::move(registry)), m_scene(std::make_unique<QtNodes::FlowScene>(m_registry))
{
    connect(m_scene.get(), &QtNodes::FlowScene::nodeCreated, this, &PipelineGraphModel::onSceneNodeCreated);
    connect(m_scene.get(), &QtNodes::FlowScene::nodeDeleted, this, &PipelineGraphModel::onSceneNodeDeleted);
    // connectionIdOf fails while an end is loose, so a connection still being dragged is not
    // reported.
    connect(m_scene.get(), &QtNodes::FlowScene::connectionCreated, this, [this](const Connection& c) {
        ConnectionId id;
        if (!m_quiet && connectionIdOf(c, &id))
            emit connectionCreated(id);
    });
    connect(m_scene.get(), &QtNodes::FlowScene::connectionDeleted, this, [this](const Connection& c) {
        ConnectionId id;
        if (!m_quiet && connectionIdOf(c, &id))
            emit connectionDeleted(id);
    });
}

// Clearing in the body lets the deletion handlers run while the id maps still exist; m_quiet keeps
// listeners from being called by an object under destruction.
PipelineGraphModel::~PipelineGraphModel()
{
    m_quiet = true;
    m_scene->clearScene();
}

// Null for an unknown, dying or removed node. Deletion leaves the entry in m_uuids, so finding an
// id there does not prove that the node exists.
Node* PipelineGraphModel::node(NodeId id) const
{
    auto it = m_uuids.find(id);
    if (it == m_uuids.end() || m_dying.count(it->second))
        return nullptr;
    const auto& nodes = m_scene->nodes();
    auto n = nodes.find(it->second);
    return n == nodes.end() ? nullptr : n->second.get();
}

// Unlike node(), this still answers for a dying node, so that the signals about its removal and
// its lost connections can carry its id.
PipelineGraphModel::NodeId PipelineGraphModel::nodeIdOf(const Node* node) const
{
    if (!node)
        return InvalidNodeId;
    auto it = m_ids.find(node->id());
    return it == m_ids.end() ? InvalidNodeId : it->second;
}

std::vector<PipelineGraphModel::NodeId> PipelineGraphModel::allNodeIds() const
{
    std::vector<NodeId> out;
    for (const auto& [id, uuid] : m_uuids)
        if (node(id))
            out.push_back(id);
    return out;
}

PipelineNodeModel* PipelineGraphModel::delegateModel(NodeId id) const
{
    Node* n = node(id);
    return n ? dynamic_cast<PipelineNodeModel*>(n->nodeDataModel()) : nullptr;
}

QString PipelineGraphModel::nodeType(NodeId id) const
{
    Node* n = node(id);
    return n ? n->nodeDataModel()->name() : QString();
}

QJsonObject PipelineGraphModel::internalData(NodeId id) const
{
    Node* n = node(id);
    return n ? n->nodeDataModel()->save() : QJsonObject();
}

QWidget* PipelineGraphModel::embeddedWidget(NodeId id) const
{
    Node* n = node(id);
    return n ? n->nodeDataModel()->embeddedWidget() : nullptr;
}

QPointF PipelineGraphModel::nodePosition(NodeId id) const
{
    Node* n = node(id);
    return n ? m_scene->getNodePosition(*n) : QPointF();
}

void PipelineGraphModel::setNodePosition(NodeId id, const QPointF& position)
{
    if (Node* n = node(id))
        m_scene->setNodePosition(*n, position);
}

void PipelineGraphModel::onSceneNodeCreated(Node& node)
{
    // The wanted id is taken once and reset, so a node that the scene creates without placeModel
    // gets the next number and not a leftover one.
    NodeId id = m_pendingId;
    m_pendingId = InvalidNodeId;
    if (id == InvalidNodeId)
        id = m_nextId;
    // Loading id 5 and then 2 leaves m_nextId at 6 both times, so a later node cannot collide with
    // either. Numbers of deleted nodes stay unused until clear().
    m_nextId = std::max(m_nextId, id + 1);
    m_uuids[id] = node.id();
    m_ids[node.id()] = id;
    if (auto* model = dynamic_cast<PipelineNodeModel*>(node.nodeDataModel())) {
        // Queued: the change may come from the node's own widget, which the
        // re-creation destroys.
        connect(model, &PipelineNodeModel::portCountChanged, this, [this, id] { refreshPorts(id); },
                Qt::QueuedConnection);
    }
    if (!m_quiet)
        emit nodeCreated(id);
}

void PipelineGraphModel::onSceneNodeDeleted(Node& node)
{
    const NodeId id = nodeIdOf(&node);
    // From here on the node is out of the graph, although the scene still
    // holds it while it deletes its connections.
    m_dying.insert(node.id());
    if (!m_quiet && id != InvalidNodeId)
        emit nodeDeleted(id);
}

PipelineGraphModel::NodeId PipelineGraphModel::placeModel(std::unique_ptr<PipelineNodeModel> model, NodeId id,
                                                          const QPointF& position)
{
    m_pendingId = id;
    // createNode runs onSceneNodeCreated before it returns, so nodeIdOf finds the id below.
    // Listeners of nodeCreated therefore hear of the node before its position is set.
    Node& n = m_scene->createNode(std::move(model));
    m_scene->setNodePosition(n, position);
    return nodeIdOf(&n);
}

PipelineGraphModel::NodeId PipelineGraphModel::addNode(const QString& modelName)
{
    std::unique_ptr<QtNodes::NodeDataModel> made = createNodeModel(*m_registry, modelName);
    auto* model = dynamic_cast<PipelineNodeModel*>(made.get());
    if (!model)
        return InvalidNodeId;
    // Released after the cast has succeeded; until then made still frees a model of another class.
    made.release();
    return placeModel(std::unique_ptr<PipelineNodeModel>(model), InvalidNodeId, QPointF());
}

bool PipelineGraphModel::deleteNode(NodeId id)
{
    Node* n = node(id);
    if (!n)
        return false;
    m_scene->removeNode(*n);
    return true;
}

bool PipelineGraphModel::connectionIdOf(const Connection& c, ConnectionId* id) const
{
    const NodeId out = nodeIdOf(c.getNode(PortType::Out));
    const NodeId in = nodeIdOf(c.getNode(PortType::In));
    if (out == InvalidNodeId || in == InvalidNodeId)
        return false;
    *id = ConnectionId{out, static_cast<unsigned>(c.getPortIndex(PortType::Out)), in,
                       static_cast<unsigned>(c.getPortIndex(PortType::In))};
    return true;
}

std::vector<ConnectionId> PipelineGraphModel::connections(NodeId id) const
{
    std::vector<ConnectionId> out;
    Node* n = node(id);
    if (!n)
        return out;
    for (PortType side : {PortType::In, PortType::Out})
        for (const auto& port : n->nodeState().getEntries(side))
            for (const auto& pair : port) {
                ConnectionId c;
                // Both ends must pass node(), so links to a dying neighbour drop out while the
                // scene is still deleting them.
                if (pair.second && connectionIdOf(*pair.second, &c) && node(c.outNodeId) && node(c.inNodeId))
                    out.push_back(c);
            }
    // The scene keys connections by random uuids; sorting gives the same order for the same links.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ConnectionId> PipelineGraphModel::allConnectionIds() const
{
    std::vector<ConnectionId> out;
    for (const auto& pair : m_scene->connections()) {
        ConnectionId c;
        if (pair.second->complete() && connectionIdOf(*pair.second, &c) && node(c.outNodeId) && node(c.inNodeId))
            out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Connection* PipelineGraphModel::findConnection(const ConnectionId& id) const
{
    Node* out = node(id.outNodeId);
    if (!out)
        return nullptr;
    const auto& entries = out->nodeState().getEntries(PortType::Out);
    if (id.outPortIndex >= entries.size())
        return nullptr;
    for (const auto& pair : entries[id.outPortIndex]) {
        ConnectionId c;
        if (pair.second && connectionIdOf(*pair.second, &c) && c == id)
            return pair.second;
    }
    return nullptr;
}

// A port past the entries counts as full, so addConnection refuses a port that does not exist by
// the same test. An empty port is free under either policy; an occupied one is full when its
// policy is One.
bool PipelineGraphModel::portFull(Node* n, PortType type, unsigned port) const
{
    const auto& entries = n->nodeState().getEntries(type);
    if (port >= entries.size())
        return true;
    if (entries[port].empty())
        return false;
    auto* model = n->nodeDataModel();
    const auto policy = type == PortType::In ? model->portInConnectionPolicy(static_cast<int>(port))
                                             : model->portOutConnectionPolicy(static_cast<int>(port));
    return policy == QtNodes::NodeDataModel::ConnectionPolicy::One;
}

bool PipelineGraphModel::addConnection(const ConnectionId& id)
{
    Node* out = node(id.outNodeId);
    Node* in = node(id.inNodeId);
    if (!out || !in || out == in || portFull(out, PortType::Out, id.outPortIndex)
        || portFull(in, PortType::In, id.inPortIndex))
        return false;
    // The scene takes the In end first; swapping the pairs would reverse the connection.
    m_scene->createConnection(*in, static_cast<int>(id.inPortIndex), *out, static_cast<int>(id.outPortIndex));
    return true;
}

bool PipelineGraphModel::deleteConnection(const ConnectionId& id)
{
    Connection* c = findConnection(id);
    if (!c)
        return false;
    m_scene->deleteConnection(*c);
    return true;
}

QJsonObject PipelineGraphModel::save() const
{
    StoredGraph graph;
    for (NodeId id : allNodeIds())
        graph.nodes.push_back(StoredNode{id, internalData(id), nodePosition(id)});
    graph.connections = allConnectionIds();
    return graphDocumentObject(graph);
}

QByteArray PipelineGraphModel::saveText() const
{
    return QJsonDocument(save()).toJson(QJsonDocument::Compact);
}

// The scene goes first because its deletion handlers read the id maps and add to m_dying. m_quiet
// is left alone, so listeners are told of the deletions.
void PipelineGraphModel::clear()
{
    m_scene->clearScene();
    m_uuids.clear();
    m_ids.clear();
    m_dying.clear();
    m_nextId = 0;
}

// A rejected text empties the graph, just as a rejected document does in the other overload. The
// parsed graph is turned back into an object because that overload does the building.
bool PipelineGraphModel::load(const QByteArray& text, QString* error)
{
    StoredGraph graph;
    if (!parseGraphDocument(text, &graph, error)) {
        clear();
        return false;
    }
    return load(graphDocumentObject(graph), error);
}

bool PipelineGraphModel::load(const QJsonObject& document, QString* error)
{
    StoredGraph graph;
    bool ok = parseGraphDocument(document, &graph, error);
    // Every model is made and loaded before the scene is touched, so a graph
    // that cannot be built leaves nothing half-made behind.
    std::vector<std::unique_ptr<PipelineNodeModel>> models;
    for (size_t i = 0; ok && i < graph.nodes.size(); ++i) {
        const QString name = graph.nodes[i].internalData.value(QStringLiteral("model-name")).toString();
        std::unique_ptr<QtNodes::NodeDataModel> made = createNodeModel(*m_registry, name);
        auto* model = dynamic_cast<PipelineNodeModel*>(made.get());
        if (!model) {
            *error = QStringLiteral("No registered model with name %1").arg(name);
            ok = false;
            break;
        }
        made.release();
        models.emplace_back(model);
        // The model takes its data before it has a node: the scene sizes a node's ports from the
        // model at creation, and portCountChanged is not connected yet, so loading queues no
        // refresh.
        model->load(graph.nodes[i].internalData);
    }
    clear();
    if (!ok)
        return false;
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        placeModel(std::move(models[i]), graph.nodes[i].id, graph.nodes[i].position);
    // A connection that does not fit is logged and the load still succeeds. If two stored links
    // claim the same port and its policy is One, the first listed stays.
    for (const ConnectionId& c : graph.connections)
        if (!addConnection(c))
            qDebug() << "Skipped a stored connection on a missing or full port:" << c.outNodeId << c.outPortIndex
                     << c.inNodeId << c.inPortIndex;
    return true;
}

// The scene fixes a node's port entries at creation, so a changed count needs a new node. Calls
// arrive queued: by then the node may be gone, or an earlier call may have done the work, and both
// cases return early.
void PipelineGraphModel::refreshPorts(NodeId id)
{
    Node* n = node(id);
    if (!n)
        return;
    auto* model = n->nodeDataModel();
    if (n->nodeState().getEntries(PortType::In).size() == model->nPorts(PortType::In)
        && n->nodeState().getEntries(PortType::Out).size() == model->nPorts(PortType::Out))
        return;
    std::unique_ptr<QtNodes::NodeDataModel> made = createNodeModel(*m_registry, model->name());
    auto* fresh = dynamic_cast<PipelineNodeModel*>(made.get());
    if (!fresh)
        return;
    made.release();
    std::unique_ptr<PipelineNodeModel> owned(fresh);
    // Carries the settings over to the replacement, whose own port counts then decide which links
    // survive.
    fresh->load(model->save());
    const unsigned ins = fresh->nPorts(PortType::In);
    const unsigned outs = fresh->nPorts(PortType::Out);

    // Trim first, in the open, so listeners see the lost connections.
    std::vector<ConnectionId> kept;
    for (const ConnectionId& c : connections(id)) {
        // If the outputs shrink from 3 to 2, outs is 2: a link on output port 2 is lost, while
        // those on 0 and 1 are kept. connections(id) returns a copy, so deleting inside the loop
        // does not disturb it.
        const bool lost = (c.outNodeId == id && c.outPortIndex >= outs) || (c.inNodeId == id && c.inPortIndex >= ins);
        if (lost)
            deleteConnection(c);
        else
            kept.push_back(c);
    }
    // Position and selection are read now because they go with the old node.
    const QPointF position = nodePosition(id);
    const bool selected = node(id)->nodeGraphicsObject().isSelected();

    // The swap stays silent, so to listeners the node never left. n and model dangle after
    // removeNode and must not be used below it.
    m_quiet = true;
    m_scene->removeNode(*node(id));
    const QUuid old = m_uuids[id];
    // The replacement gets a new uuid, which onSceneNodeCreated stores under the same id; the old
    // uuid has to be taken out of m_ids and m_dying by hand.
    m_ids.erase(old);
    m_dying.erase(old);
    placeModel(std::move(owned), id, position);
    for (const ConnectionId& c : kept)
        addConnection(c);
    m_quiet = false;
    if (Node* again = node(id))
        again->nodeGraphicsObject().setSelected(selected);
}
