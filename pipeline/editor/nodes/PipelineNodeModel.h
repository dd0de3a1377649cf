#pragma once
#include "pipeline/editor/nodes/TextData.h"

#include <nodes/NodeDataModel>

#include <QJsonObject>
#include <QPointer>
#include <QString>

class QBoxLayout;
class QWidget;
namespace oxel_gui {
class wxCheckBox;
}

// Base of every node model of the pipeline editor. A model edits parameters
// that the server applies when the pipeline runs; every port carries a
// TextData, every port holds one connection unless a model says otherwise.
// Its saved object holds "model-name" (the registry name), "type" (the
// integer code) and the model's own keys.
class PipelineNodeModel : public QtNodes::NodeDataModel
{
    Q_OBJECT
public:
    using PortType = QtNodes::PortType;
    using PortIndex = QtNodes::PortIndex;

    ~PipelineNodeModel() override;

    virtual int typeCode() const = 0;
    // The second display text; the caption unless a model says otherwise.
    virtual QString secondTitle() const { return caption(); }
    virtual unsigned inputCount() const { return 1; }
    virtual unsigned outputCount() const { return 1; }
    // The text of every output port.
    virtual QString outputText() const { return QStringLiteral("selected_imageset_key"); }
    // Reads the model's own keys; "model-name" and "type" are not read back.
    virtual void load(const QJsonObject& object) { Q_UNUSED(object) }

    unsigned int nPorts(PortType portType) const override;
    std::shared_ptr<QtNodes::NodeDataType> dataType(PortType, PortIndex) const override;
    ConnectionPolicy portOutConnectionPolicy(PortIndex) const override { return ConnectionPolicy::One; }
    ConnectionPolicy portInConnectionPolicy(PortIndex) const override { return ConnectionPolicy::One; }
    void setInData(std::shared_ptr<QtNodes::NodeData>, PortIndex) override {}
    std::shared_ptr<QtNodes::NodeData> outData(PortIndex) override;
    QWidget* embeddedWidget() override { return m_widget; }
    std::unique_ptr<QtNodes::NodeDataModel> clone() const override { return nullptr; }

    QJsonObject save() const final;
    void restore(const QJsonObject& object) final { load(object); }

signals:
    // The port count may have changed; the graph model brings the node in line.
    void portCountChanged();

protected:
    virtual void saveKeys(QJsonObject& object) const { Q_UNUSED(object) }
    void setWidget(QWidget* widget) { m_widget = widget; }

private:
    QPointer<QWidget> m_widget;
};

// A model whose one output port exists while its "Generate Output" box is
// checked; the box is saved as "gallery-save".
class SwitchedOutputModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    unsigned outputCount() const override { return m_output ? 1 : 0; }
    bool generatesOutput() const { return m_output; }
    oxel_gui::wxCheckBox* generateOutputBox() const { return m_generateOutput; }
    void setGenerateOutput(bool on);

protected:
    // Appends the box as the last control of the frame.
    void addGenerateOutput(QBoxLayout* frame);
    // "gallery-save" of object, false when missing.
    void loadGenerateOutput(const QJsonObject& object);

private:
    oxel_gui::wxCheckBox* m_generateOutput = nullptr;
    bool m_output = false;
};
