#pragma once
#include "pipeline/editor/GraphDocument.h"
#include "pipeline/editor/nodes/ConnectionId.h"

#include <nodes/DataModelRegistry>
#include <nodes/FlowScene>

#include <QObject>
#include <QPointF>
#include <QUuid>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace QtNodes {
class Connection;
class Node;
}
class PipelineNodeModel;
class QWidget;

// The pipeline graph as the editor's rules and the stored document see it:
// nodes by integer id, connections by (out node, out port, in node, in port),
// on top of the node-editor scene, which it keeps in step. It writes and
// reads the stored document itself, keeps each port to the connections its
// model allows, and re-creates a node (same id, position and still-valid
// connections) when the node's port count changes.
class PipelineGraphModel : public QObject
{
    Q_OBJECT
public:
    using NodeId = unsigned;
    static constexpr NodeId InvalidNodeId = 0xFFFFFFFFu;

    explicit PipelineGraphModel(std::shared_ptr<QtNodes::DataModelRegistry> registry, QObject* parent = nullptr);
    ~PipelineGraphModel() override;

    QtNodes::FlowScene& scene() { return *m_scene; }
    QtNodes::DataModelRegistry& registry() { return *m_registry; }

    // A new node of the registered model name; InvalidNodeId when the name is unknown.
    NodeId addNode(const QString& modelName);
    bool deleteNode(NodeId id);
    bool nodeExists(NodeId id) const { return node(id) != nullptr; }
    std::vector<NodeId> allNodeIds() const;  // ascending
    QString nodeType(NodeId id) const;       // the model's registered name
    QJsonObject internalData(NodeId id) const;
    QWidget* embeddedWidget(NodeId id) const;
    PipelineNodeModel* delegateModel(NodeId id) const;
    template <class Model>
    Model* delegateModel(NodeId id) const
    {
        return dynamic_cast<Model*>(delegateModel(id));
    }
    QPointF nodePosition(NodeId id) const;
    void setNodePosition(NodeId id, const QPointF& position);
    QtNodes::Node* node(NodeId id) const;
    NodeId nodeIdOf(const QtNodes::Node* node) const;

    std::vector<ConnectionId> allConnectionIds() const;  // sorted
    std::vector<ConnectionId> connections(NodeId id) const;
    bool connectionExists(const ConnectionId& id) const { return findConnection(id) != nullptr; }
    // Refused (false) for missing nodes or ports and for a port that is full.
    bool addConnection(const ConnectionId& id);
    bool deleteConnection(const ConnectionId& id);

    // The stored document of the graph as it is now.
    QJsonObject save() const;
    QByteArray saveText() const;
    // Replaces the graph by a stored document. On failure (bad JSON, an
    // unregistered model name) the scene is left empty and error says why.
    bool load(const QByteArray& text, QString* error);
    bool load(const QJsonObject& document, QString* error);
    void clear();

    // Brings the node's ports in line with its model: re-creates it when the
    // model's port count differs from the node's. Connections on ports that
    // no longer exist are deleted (and reported); the rest come back.
    void refreshPorts(NodeId id);

    // Reports that a node's saved data may have changed.
    void notifyNodeUpdated(NodeId id) { emit nodeUpdated(id); }

signals:
    void connectionCreated(ConnectionId id);
    void connectionDeleted(ConnectionId id);
    void nodeCreated(NodeId id);
    void nodeDeleted(NodeId id);
    void nodeUpdated(NodeId id);

private:
    QtNodes::Connection* findConnection(const ConnectionId& id) const;
    bool connectionIdOf(const QtNodes::Connection& c, ConnectionId* id) const;
    bool portFull(QtNodes::Node* node, QtNodes::PortType type, unsigned port) const;
    void onSceneNodeCreated(QtNodes::Node& node);
    void onSceneNodeDeleted(QtNodes::Node& node);
    NodeId placeModel(std::unique_ptr<PipelineNodeModel> model, NodeId id, const QPointF& position);

    std::shared_ptr<QtNodes::DataModelRegistry> m_registry;
    std::unique_ptr<QtNodes::FlowScene> m_scene;
    std::map<NodeId, QUuid> m_uuids;
    std::unordered_map<QUuid, NodeId> m_ids;
    std::set<QUuid> m_dying;  // nodes the scene is removing right now
    NodeId m_nextId = 0;
    NodeId m_pendingId = InvalidNodeId;
    bool m_quiet = false;  // while a node is re-created
};
