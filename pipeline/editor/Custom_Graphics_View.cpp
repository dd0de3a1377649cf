/*
 * Turns palette drops into graph nodes and keeps the graph's connections within its rules. It
 * needs setGraphModel first, since a drop without a model is ignored. The model's signals then
 * drive the work: a new connection is checked and possibly refused, and a node update cuts
 * outgoing connections that no longer fit the node's ports, states or output switch. nodeStates is
 * the common source for both, and a condition node's combo box holds the states that a later
 * update is compared with. The mouse handlers compare node data before and after a click to report
 * edits made inside nodes.
 */
#include "pipeline/editor/Custom_Graphics_View.h"

#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/PipelineNodeModel.h"
#include "server/RemoteLists.h"
#include "widgets/wxCheckBox.h"

#include <nodes/FlowScene>
#include <nodes/Node>
#include <nodes/internal/NodeGraphicsObject.hpp>

#include <QComboBox>
#include <QDebug>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QMessageBox>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The format must equal the palette label letter for letter, because a BurgerButton uses its label
// id as the MIME format. The type is the name handed to the model's addNode.
struct DropEntry
{
    const char* format;
    const char* type;
};

// Palette labels and the node types they create, in the order they are tried.
const DropEntry kDrops[] = {
    {"Source Imageset", "SourceImagesetModel"},
    {"Output Imageset", "TargetImagesetModel"},
    {"Resize (Scale)", "ResizeScaleModel"},
    {"Resize (Set Resolution)", "ResizeResolutionModel"},
    {"Crop", "CropVariableModel"},
    {"Flip", "FlipModel"},
    {"Rotate", "RotateModel"},
    {"Shift", "ShiftModel"},
    {"Convert to Grayscale", "GrayscaleModel"},
    {"Invert Color", "InvertColorModel"},
    {"Size Filter", "SizeFilterModel"},
    {"OCR Readout (BETA)", "OcrReadoutModel"},
    {"Median Filter", "MedianFilterModel"},
    {"Detection Model", "DetectionModel"},
    {"Classification Model", "ClassificationModel"},
    {"Semseg Model", "SemanticSegmentationModel"},
    {"Anomaly Model", "AnomalyDetectionModel"},
    {"State Condition", "StateConditionModel"},
    {"Fork", "ForkModel"},
    {"Position Filter", "PredictionPositionFilterModel"},
    {"Rotation Filter", "PredictionRotationFilterModel"},
    {"End Branch", "EndBranchModel"},
    {"Prediction Crop", "Prediction Crop"},
    {"Serial Number Branch", "SerialBranchModel"},
    {"String Filter", "StringFilterModel"},
};

// Nodes whose output a "Generate Output" box switches.
bool hasOutputSwitch(const QString& type)
{
    static const QStringList kTypes = {
        QStringLiteral("SemanticSegmentationModel"), QStringLiteral("DetectionModel"),
        QStringLiteral("ClassificationModel"),       QStringLiteral("AnomalyDetectionModel"),
        QStringLiteral("SizeFilterModel"),           QStringLiteral("PredictionPositionFilterModel"),
        QStringLiteral("PredictionRotationFilterModel"), QStringLiteral("Prediction Crop"),
        QStringLiteral("OcrReadoutModel")};
    // The second test covers the types that dropEvent builds as "CustomNode_" plus a name.
    return kTypes.contains(type) || type.contains(QLatin1String("CustomNode"));
}

Custom_Graphics_View::ErrorSink& errorSink()
{
    // One sink serves every view. It starts empty, and showError then falls back to a message box.
    static Custom_Graphics_View::ErrorSink sink;
    return sink;
}

} // namespace

Custom_Graphics_View::Custom_Graphics_View(QtNodes::FlowScene* scene, QWidget* parent) : QtNodes::FlowView(scene, parent)
{
    setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so that widget has to accept drops as
    // well.
    viewport()->setAcceptDrops(true);
}

void Custom_Graphics_View::setErrorSink(ErrorSink sink)
{
    errorSink() = std::move(sink);
}

void Custom_Graphics_View::showError(const QString& message)
{
    if (errorSink()) {
        errorSink()(message);
        return;
    }
    // exec blocks until the user closes the box, which is why refuse distinguishes deleting before
    // and after the message.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), message, QMessageBox::Ok);
    box.exec();
}

void Custom_Graphics_View::setGraphModel(PipelineGraphModel* model)
{
    m_model = model;
    connect(model, &PipelineGraphModel::connectionCreated, this, &Custom_Graphics_View::onConnectionCreated);
    connect(model, &PipelineGraphModel::nodeDeleted, this, &Custom_Graphics_View::onNodeRemoved);
    connect(model, &PipelineGraphModel::nodeUpdated, this, &Custom_Graphics_View::onNodeUpdated);
}

// Lists the states a node can offer to a condition node. An empty list means that it cannot feed
// one: the type has no states, its model key is not in the remote list, or no state is ticked.
QStringList Custom_Graphics_View::nodeStates(NodeId node) const
{
    QStringList out;
    if (!m_model || !m_model->nodeExists(node))
        return out;
    const QString type = m_model->nodeType(node);
    const QJsonObject data = m_model->internalData(node);
    if (type == QLatin1String("ClassificationModel")) {
        const QJsonValue key = data.value(QStringLiteral("model-key"));
        if (!key.isString())
            return out;
        // A classification node stores just its model key, so the names come from the remote model
        // list.
        for (const Http::DtoModelWithParams& m : remoteModels.classification)
            if (QString::fromStdString(m.key) == key.toString())
                for (const std::string& s : m.state_names)
                    out << QString::fromStdString(s);
    } else if (type == QLatin1String("DetectionModel") || type == QLatin1String("SemanticSegmentationModel")) {
        // These nodes carry their states in their own data, and only ticked ones count: "a"
        // checked and "b" unchecked gives just "a". An entry without either field is skipped.
        for (const QJsonValue& v : data.value(QStringLiteral("states")).toArray()) {
            const QJsonObject s = v.toObject();
            if (s.contains(QStringLiteral("state")) && s.contains(QStringLiteral("checked"))
                && s.value(QStringLiteral("checked")).toBool())
                out << s.value(QStringLiteral("state")).toString();
        }
    }
    return out;
}

// Deletes the node's outgoing connections from firstPort upwards: 0 removes all of them, 2 keeps
// ports 0 and 1. The model lists incoming connections too, hence the test on outNodeId.
void Custom_Graphics_View::removeOutgoingConnections(NodeId node, unsigned firstPort)
{
    if (!m_model)
        return;
    for (const ConnectionId& c : m_model->connections(node))
        if (c.outNodeId == node && c.outPortIndex >= firstPort)
            m_model->deleteConnection(c);
}

// The caller must have checked m_model, as dropEvent does.
bool Custom_Graphics_View::serialBranchLimitReached() const
{
    int decisive = 0;
    int serial = 0;
    for (NodeId id : m_model->allNodeIds()) {
        const QString type = m_model->nodeType(id);
        if (type == QLatin1String("StateConditionModel")) {
            if (auto* sc = m_model->delegateModel<StateConditionModel>(id))
                decisive += sc->decisiveBox()->isChecked() ? 1 : 0;
        } else if (type == QLatin1String("SerialBranchModel")) {
            ++serial;
        }
    }
    // Without a decisive condition one serial branch is allowed, otherwise two for each decisive
    // one. With two decisive conditions the limit is reached at four. The count is taken before
    // the new node is added.
    return (decisive == 0 && serial >= 1) || (decisive >= 1 && serial >= 2 * decisive);
}

// With deleteFirst the connection is gone before the message appears; without it, the connection
// stays visible until the message has been dealt with. The id is captured by value because the
// caller has returned by then, and the model is tested again for the same reason. Passing the view
// as context drops the call if the view is destroyed first.
void Custom_Graphics_View::refuse(const ConnectionId& id, const QString& message, bool deleteFirst)
{
    // The library is still inside its own handling of this connection (the
    // mouse interaction or the restore): take it out afterwards.
    QTimer::singleShot(0, this, [this, id, message, deleteFirst] {
        if (deleteFirst && m_model)
            m_model->deleteConnection(id);
        showError(message);
        if (!deleteFirst && m_model)
            m_model->deleteConnection(id);
    });
}

// The rules are tried in order and the first one broken picks the message. A refused connection
// returns early, so sceneTopologyChanged is emitted just for accepted ones.
void Custom_Graphics_View::onConnectionCreated(ConnectionId id)
{
    if (!m_model)
        return;
    const QString a = m_model->nodeType(id.outNodeId);
    const QString b = m_model->nodeType(id.inNodeId);
    const QStringList states = nodeStates(id.outNodeId);
    const bool intoCondition = b == QLatin1String("StateConditionModel");
    if (b == QLatin1String("SerialBranchModel") && a != QLatin1String("OcrReadoutModel")) {
        refuse(id, QStringLiteral("Only OCR Readout node can connect to Serial Branch node."), true);
        return;
    }
    if (b == QLatin1String("StringFilterModel") && a != QLatin1String("OcrReadoutModel")) {
        refuse(id, QStringLiteral("Only OCR Readout node can connect to String Filter node."), true);
        return;
    }
    if (a == QLatin1String("StringFilterModel") && b != QLatin1String("EndBranchModel")) {
        refuse(id, QStringLiteral("String Filter node can only connect to End Branch node."), true);
        return;
    }
    // This also refuses a supported model node that has no states at the moment, such as a
    // detection node with none ticked.
    if (intoCondition && states.isEmpty()) {
        refuse(id, QStringLiteral("Unsupported Connection. \nYou can only connect an AI model to the StateCondition node"),
               true);
        return;
    }
    if (intoCondition && states.size() == 1) {
        refuse(id, QStringLiteral("You cannot use the StateCondition node with an AI node with only one state"), false);
        return;
    }
    if (intoCondition) {
        if (QWidget* w = m_model->embeddedWidget(id.inNodeId))
            if (auto* combo = w->findChild<QComboBox*>()) {
                // At least two states are left here, and the condition keeps one output port for
                // each: with three states, connections from port 3 upwards go. The combo box is
                // then refilled to match, with the last state selected.
                removeOutgoingConnections(id.inNodeId, static_cast<unsigned>(states.size()));
                combo->clear();
                combo->insertItems(0, states);
                combo->setCurrentIndex(combo->count() - 1);
            }
    }
    emit sceneTopologyChanged();
}

void Custom_Graphics_View::onConnectionDeleted(ConnectionId id)
{
    qDebug() << "Connection deleted:";
    qDebug() << "  Source Node ID:" << id.outNodeId;
    qDebug() << "  Source Port Index:" << id.outPortIndex;
    qDebug() << "  Destination Node ID:" << id.inNodeId;
    qDebug() << "  Destination Port Index:" << id.inPortIndex;
}

void Custom_Graphics_View::onNodeRemoved(NodeId node)
{
    // Only updates of the removed node itself are skipped.
    m_removed.insert(node);
    // Emitted from the event loop, after the model's current deletion call has returned, so
    // listeners do not read the graph halfway through it.
    QTimer::singleShot(0, this, [this] { emit sceneTopologyChanged(); });
}

void Custom_Graphics_View::onNodeUpdated(NodeId node)
{
    if (!m_model)
        return;
    // erase comes first so that the mark is used up even if the node no longer exists. One late
    // update is swallowed, and the id then counts as normal again.
    if (m_removed.erase(node) || !m_model->nodeExists(node))
        return;
    const QString type = m_model->nodeType(node);
    QWidget* widget = m_model->embeddedWidget(node);
    if (type == QLatin1String("ForkModel") && !m_graphLoading) {
        // The number of combo box entries limits the fork's ports: three entries keep ports 0 to
        // 2. The minimum of 1 keeps port 0 even when the box is empty.
        if (auto* combo = widget ? widget->findChild<QComboBox*>() : nullptr)
            removeOutgoingConnections(node, static_cast<unsigned>(std::max(combo->count(), 1)));
        return;
    }
    NodeId fed = PipelineGraphModel::InvalidNodeId;
    // Finds the node that this one feeds. With several outgoing connections the last one listed is
    // used, and a node that feeds nothing needs no further work.
    for (const ConnectionId& c : m_model->connections(node))
        if (c.inNodeId != node)
            fed = c.inNodeId;
    if (fed == PipelineGraphModel::InvalidNodeId)
        return;
    if (hasOutputSwitch(type) && widget) {
        auto* box = widget->findChild<oxel_gui::wxCheckBox*>(QStringLiteral("checkboxGenerateOutput"));
        // An unticked box means the node produces no output, so nothing may stay connected behind
        // it.
        if (box && !box->isChecked())
            removeOutgoingConnections(node, 0);
    }
    const QStringList states = nodeStates(node);
    if (m_model->nodeType(fed) == QLatin1String("StateConditionModel")) {
        if (states.isEmpty()) {
            removeOutgoingConnections(node, 0);
            return;
        }
        // The combo box still holds the states from the time of connecting. If it offers "ok, bad"
        // and the node now has just "ok", the connection is cut; making a new one runs the checks
        // again and refills the box. The order of the states counts in this comparison too.
        QStringList offered;
        if (QWidget* w = m_model->embeddedWidget(fed))
            if (auto* combo = w->findChild<QComboBox*>())
                for (int i = 0; i < combo->count(); ++i)
                    offered << combo->itemText(i);
        if (offered != states)
            removeOutgoingConnections(node, 0);
        return;
    }
    viewport()->update();
}

// Each round lasts 100 ms, half out and half back, so 350 ms gives three rounds and less than 100
// gives none. Every round returns to the position read at the start, which overrides a move made
// during the shake.
void Custom_Graphics_View::shakeNode(NodeId node, int durationMs)
{
    QtNodes::Node* n = m_model ? m_model->node(node) : nullptr;
    if (!n)
        return;
    QtNodes::NodeGraphicsObject* item = &n->nodeGraphicsObject();
    const QPointF p = item->pos();
    // The item is the parent, so the animation goes with the node if that is deleted first.
    auto* group = new QSequentialAnimationGroup(item);
    for (int i = 0; i < durationMs / 100; ++i) {
        auto* out = new QPropertyAnimation(item, "pos");
        out->setDuration(50);
        out->setEndValue(p + QPointF(5, 0));
        auto* back = new QPropertyAnimation(item, "pos");
        back->setDuration(50);
        back->setEndValue(p);
        group->addAnimation(out);
        group->addAnimation(back);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void Custom_Graphics_View::contextMenuEvent(QContextMenuEvent* event)
{
    // Nodes come only from the palette: no menu of every registered model.
    event->accept();
}

void Custom_Graphics_View::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts whatever is dragged in; the format is examined in dropEvent.
    event->acceptProposedAction();
}

void Custom_Graphics_View::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void Custom_Graphics_View::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

// The first table row whose format is present decides: it either refuses with a message or sets
// the type. The node is then created and placed where the mouse was released, in scene
// coordinates.
void Custom_Graphics_View::dropEvent(QDropEvent* event)
{
    if (!m_model) {
        event->ignore();
        return;
    }
    const QPointF at = mapToScene(event->pos());
    const QMimeData* mime = event->mimeData();
    auto exists = [this](const char* type) {
        for (NodeId id : m_model->allNodeIds())
            if (m_model->nodeType(id) == QLatin1String(type))
                return true;
        return false;
    };
    QString type;
    for (const DropEntry& d : kDrops) {
        if (!mime->hasFormat(QLatin1String(d.format)))
            continue;
        const QString format = QLatin1String(d.format);
        QString refusal;
        // An existing source node is reported before an empty imageset list, so just one reason is
        // shown.
        if (format == QLatin1String("Source Imageset")) {
            if (exists(d.type))
                refusal = QStringLiteral("There is already a source imageset node");
            else if (remoteImagesets.empty())
                refusal = QStringLiteral("There is no remote imageset");
        } else if (format == QLatin1String("Output Imageset")) {
            if (exists(d.type))
                refusal = QStringLiteral("There is already a output imageset node");
        } else if (format == QLatin1String("Detection Model")) {
            if (remoteModels.detection.empty())
                refusal = QStringLiteral("There is no detection model");
        } else if (format == QLatin1String("Classification Model")) {
            if (remoteModels.classification.empty())
                refusal = QStringLiteral("There is no classification model");
        } else if (format == QLatin1String("Semseg Model")) {
            if (remoteModels.semseg.empty())
                refusal = QStringLiteral("There is no semseg model");
        } else if (format == QLatin1String("Anomaly Model")) {
            if (remoteModels.anomaly_detection.empty())
                refusal = QStringLiteral("There is no anomaly model");
        } else if (format == QLatin1String("Serial Number Branch")) {
            if (serialBranchLimitReached())
                refusal = QStringLiteral("There is already a serial branch node");
        }
        if (!refusal.isEmpty()) {
            showError(refusal);
            return;
        }
        type = QLatin1String(d.type);
        break;
    }
    // Custom names are tried after the table, so a custom node named like a palette label gets the
    // built-in type.
    if (type.isEmpty())
        for (const QString& name : customNodeNames)
            if (mime->hasFormat(name)) {
                type = QStringLiteral("CustomNode_") + name;
                break;
            }
    if (type.isEmpty()) {
        event->ignore();
        return;
    }
    const NodeId id = m_model->addNode(type);
    // addNode can fail and return the invalid id, which has no position to set.
    if (id != PipelineGraphModel::InvalidNodeId)
        m_model->setNodePosition(id, at);
}

// The snapshot must be taken before the base class handles the press, because a widget inside a
// node may change its data during that call.
void Custom_Graphics_View::mousePressEvent(QMouseEvent* event)
{
    m_pressSnapshot.clear();
    if (m_model)
        for (NodeId id : m_model->allNodeIds())
            m_pressSnapshot.insert(id, m_model->internalData(id).toVariantMap());
    QtNodes::FlowView::mousePressEvent(event);
}

void Custom_Graphics_View::mouseReleaseEvent(QMouseEvent* event)
{
    // Runs first so that the edits it triggers are in the data compared below. It calls
    // QGraphicsView directly, passing over FlowView.
    QGraphicsView::mouseReleaseEvent(event);
    if (!m_model)
        return;
    for (NodeId id : m_model->allNodeIds()) {
        auto it = m_pressSnapshot.constFind(id);
        // Ticking a box inside a node, for example, makes its data differ from the snapshot. A
        // node created since the press has no snapshot and is skipped.
        if (it != m_pressSnapshot.constEnd() && it.value() != QVariant(m_model->internalData(id).toVariantMap()))
            m_model->notifyNodeUpdated(id);
    }
}

void Custom_Graphics_View::mouseMoveEvent(QMouseEvent* event)
{
    QtNodes::FlowView::mouseMoveEvent(event);
    // The first mouse move the view handles ends the loading phase; from then on onNodeUpdated
    // trims fork connections.
    m_graphLoading = false;
}

void Custom_Graphics_View::wheelEvent(QWheelEvent* event)
{
    // Keeps the scene point under the cursor in place while zooming.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    const double factor = event->angleDelta().y() > 0 ? 1.15 : 1.0 / 1.15;
    const double current = transform().m11();
    const double next = std::clamp(current * factor, kMinScale, kMaxScale);
    // scale multiplies the present transform, so the clamped target is turned back into a ratio.
    // From 2.0 one step up aims at 2.3, a ratio of 1.15, or less if the maximum is lower. At a
    // limit nothing changes.
    if (next != current)
        scale(next / current, next / current);
    event->accept();
}

void Custom_Graphics_View::keyPressEvent(QKeyEvent* event)
{
    // A press of Shift ends here and does not reach the base class. Other keys go straight to
    // QGraphicsView, passing over FlowView.
    if (event->key() == Qt::Key_Shift)
        return;
    QGraphicsView::keyPressEvent(event);
}

void Custom_Graphics_View::keyReleaseEvent(QKeyEvent* event)
{
    if (m_model) {
        const std::vector<NodeId> ids = m_model->allNodeIds();
        // A single notification, for the first node listed, follows each key release whichever
        // node was edited. The test for an empty list is needed because front() on an empty vector
        // is undefined.
        if (!ids.empty())
            m_model->notifyNodeUpdated(ids.front());
    }
    QGraphicsView::keyReleaseEvent(event);
}
