#pragma once
#include "pipeline/editor/nodes/ConnectionId.h"

#include <nodes/FlowView>

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <set>

class PipelineGraphModel;
namespace QtNodes {
class FlowScene;
}

// The view of the pipeline editor. Palette drops become nodes under the drop
// rules, connections that break the rules are refused, an AI node's states
// go to the State Condition it feeds, connections that a node can no longer
// carry are dropped, and edits inside nodes are reported as node updates.
class Custom_Graphics_View : public QtNodes::FlowView
{
    Q_OBJECT
public:
    using NodeId = unsigned;

    Custom_Graphics_View(QtNodes::FlowScene* scene, QWidget* parent = nullptr);

    void setGraphModel(PipelineGraphModel* model);
    PipelineGraphModel* graphModel() const { return m_model; }

    bool graphLoading() const { return m_graphLoading; }
    void setGraphLoading(bool loading) { m_graphLoading = loading; }
    // Whether a deleted node's next update is still to be skipped.
    bool nodeJustRemoved() const { return !m_removed.empty(); }
    void clearNodeJustRemoved() { m_removed.clear(); }
    QStringList customNodeNames;

    QStringList nodeStates(NodeId node) const;
    void removeOutgoingConnections(NodeId node, unsigned firstPort);
    void shakeNode(NodeId node, int durationMs);
    bool serialBranchLimitReached() const;

    // Zoom bounds: the wheel never scales past them.
    static constexpr double kMinScale = 0.01;
    static constexpr double kMaxScale = 100.0;

    // Where the refusal messages go; by default a modal "Error" box. Tests
    // answer it themselves.
    using ErrorSink = std::function<void(const QString& message)>;
    static void setErrorSink(ErrorSink sink);

public slots:
    void onConnectionCreated(ConnectionId id);
    void onConnectionDeleted(ConnectionId id);
    void onNodeUpdated(NodeId node);
    void onNodeRemoved(NodeId node);

signals:
    void sceneTopologyChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void refuse(const ConnectionId& id, const QString& message, bool deleteFirst);
    static void showError(const QString& message);

    PipelineGraphModel* m_model = nullptr;
    bool m_graphLoading = false;
    QMap<NodeId, QVariant> m_pressSnapshot;
    std::set<NodeId> m_removed;
};
