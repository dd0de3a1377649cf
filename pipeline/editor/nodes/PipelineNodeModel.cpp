/*
 * Gives the editor's node models their shared port, save and widget behaviour. The graph library
 * asks nPorts, dataType and outData, which answer from the virtual counts and text of the concrete
 * model. For a switched model m_output decides the port count, and a change of it emits
 * portCountChanged so that the graph can follow.
 */
#include "pipeline/editor/nodes/PipelineNodeModel.h"

#include "pipeline/editor/nodes/NodeStyle.h"
#include "widgets/wxCheckBox.h"

#include <QBoxLayout>
#include <QGraphicsProxyWidget>
#include <QWidget>

PipelineNodeModel::~PipelineNodeModel()
{
    // A node's widget belongs to its graphics item; a model that was never
    // placed (a throw-away instance) frees its own.
    if (m_widget && !m_widget->graphicsProxyWidget() && !m_widget->parent())
        delete m_widget;
}

unsigned int PipelineNodeModel::nPorts(PortType portType) const
{
    switch (portType) {
    case PortType::In: return inputCount();
    case PortType::Out: return outputCount();
    default: return 0;
    }
}

std::shared_ptr<QtNodes::NodeDataType> PipelineNodeModel::dataType(PortType, PortIndex) const
{
    return TextData::dataType();
}

std::shared_ptr<QtNodes::NodeData> PipelineNodeModel::outData(PortIndex)
{
    return std::make_shared<TextData>(outputText());
}

QJsonObject PipelineNodeModel::save() const
{
    QJsonObject object;
    object.insert(QStringLiteral("model-name"), name());
    object.insert(QStringLiteral("type"), typeCode());
    // Runs last, so a model that inserts one of the two keys above replaces its value.
    saveKeys(object);
    return object;
}

void SwitchedOutputModel::addGenerateOutput(QBoxLayout* frame)
{
    m_generateOutput = nodestyle::makeCheckBox(QStringLiteral("Generate Output"));
    frame->addWidget(m_generateOutput);
    connect(m_generateOutput, &QPushButton::toggled, this, [this](bool on) {
        if (on == m_output)
            return;
        m_output = on;
        emit portCountChanged();
    });
}

void SwitchedOutputModel::setGenerateOutput(bool on)
{
    // With a box, m_output changes through the toggled handler; setting it here as well would make
    // that handler see no change and emit nothing.
    if (m_generateOutput)
        m_generateOutput->setChecked(on);
    else if (on != m_output) {
        m_output = on;
        emit portCountChanged();
    }
}

void SwitchedOutputModel::loadGenerateOutput(const QJsonObject& object)
{
    setGenerateOutput(object.value(QStringLiteral("gallery-save")).toBool(false));
}
