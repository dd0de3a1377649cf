/*
 * Declares the two end points of a pipeline graph. The source has no inputs and gives out the key
 * of the chosen imageset; the target has no outputs and gives out the name typed for the result.
 * Both keep their state in widgets built by the constructor and exchange it with JSON through load
 * and saveKeys. The source also remembers a key of its own, since the chosen set may not be on the
 * server.
 */
#pragma once
#include "pipeline/editor/nodes/PipelineNodeModel.h"

class QComboBox;
class QLineEdit;
namespace oxel_gui {
class wxComboBox;
class wxCheckBox;
}

// The node in which the user picks the server imageset a pipeline starts at.
class SourceImagesetModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    // Reads remoteImagesets at once. Later changes to that list reach the rows only through load.
    SourceImagesetModel();
    static QString Name() { return QStringLiteral("SourceImagesetModel"); }
    QString caption() const override { return QStringLiteral("Source Imageset"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 0; }
    unsigned inputCount() const override { return 0; }
    QString outputText() const override { return imagesetKey(); }
    void load(const QJsonObject& object) override;

    QString imagesetKey() const;
    QString imagesetName() const;
    // True from loading a key the server list lacks until the user picks a real row or load runs
    // again.
    bool showsMissing() const { return m_missing; }
    oxel_gui::wxComboBox* comboBox() const { return m_combo; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    void fill();
    void onIndexChanged(int index);

    oxel_gui::wxComboBox* m_combo = nullptr;
    // Empty until a row is picked or a key is loaded. While m_missing is set, it names a set that
    // was not in the list.
    QString m_selectedKey;
    // When true, row 0 is the placeholder and set i sits in row i + 1.
    bool m_missing = false;
};

// The node that names the imageset a run produces.
class TargetImagesetModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    TargetImagesetModel();
    static QString Name() { return QStringLiteral("TargetImagesetModel"); }
    QString caption() const override { return QStringLiteral("Output Imageset"); }
    QString secondTitle() const override { return QStringLiteral("Target Imageset"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 1; }
    unsigned outputCount() const override { return 0; }
    // Lets several branches end in the one input port.
    ConnectionPolicy portInConnectionPolicy(PortIndex) const override { return ConnectionPolicy::Many; }
    // Arriving data is ignored, as the node only holds a name and a tick. Declaring this overload
    // hides the base class's others, and the using line below brings them back.
    void setInData(std::vector<std::shared_ptr<QtNodes::NodeData>>, PortIndex) override {}
    using PipelineNodeModel::setInData;
    QString outputText() const override;
    void load(const QJsonObject& object) override;

    QLineEdit* nameField() const { return m_name; }
    oxel_gui::wxCheckBox* galleryBox() const { return m_gallery; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    QLineEdit* m_name = nullptr;
    oxel_gui::wxCheckBox* m_gallery = nullptr;
};
