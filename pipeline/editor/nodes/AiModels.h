/*
 * Puts the server's models into the pipeline graph as nodes, in three families. AiModelNode serves
 * detection, classification and segmentation through one Kind, AnomalyModel has its own smaller
 * set of widgets, and the in-memory pair adds a resolution. They all answer outputText() with
 * modelKey(), so what is passed on and what is saved come from the same place. A stored node is
 * restored by load() and written by saveKeys(), which subclasses with an incoming key extend.
 */
#pragma once
#include "pipeline/editor/nodes/PipelineNodeModel.h"
#include "server/DtoModels.h"

#include <vector>

class ClickableSvgWidget;
class QComboBox;
class QListView;
class QStandardItemModel;
namespace oxel_gui {
class wxSlider;
}

// A node that runs one trained model of the server, picked from the model
// list of its type; the node passes the model's key on. A saved model that
// has vanished from the server shows as the red "Missing Model" entry and is
// saved and passed on unchanged until another is picked.
class AiModelNode : public SwitchedOutputModel
{
    Q_OBJECT
public:
    // Decides which widgets are built, and load() uses it again to find the current server list.
    enum class Kind { Detection, Classification, Segmentation };

    QString outputText() const override { return modelKey(); }
    void load(const QJsonObject& object) override;

    QString modelKey() const;
    bool showsMissing() const { return m_missing; }
    QComboBox* comboBox() const { return m_combo; }
    // Detection and segmentation nodes only (null otherwise).
    QStandardItemModel* states() const { return m_states; }
    // Null for a classification node, as are the next two.
    ClickableSvgWidget* selectAllToggle() const { return m_toggle; }
    ClickableSvgWidget* loadDefaultButton() const { return m_loadDefault; }
    oxel_gui::wxSlider* threshold() const { return m_threshold; }
    bool allSelected() const { return m_allSelected; }
    // Names and check marks of the state rows, in order.
    QStringList stateNames() const;
    QList<bool> stateChecks() const;

protected:
    AiModelNode(Kind kind, const std::vector<Http::DtoModelWithParams>& models, const QString& objectName);
    void saveKeys(QJsonObject& object) const override;
    // Also tells whether m_states, m_stateView, m_toggle, m_loadDefault and m_threshold are set;
    // check it, or the pointer, before using them.
    bool hasStates() const { return m_kind != Kind::Classification; }

private:
    void onIndexChanged(int index);
    void onToggle();
    void setStateRows(const std::vector<std::string>& names);
    void addStateRow(const QString& name, bool checked);
    void showToggle();
    void enterMissing();

    Kind m_kind;
    // Row i of the combo is entry i here, or entry i - 1 while the red entry holds row 0. Being a
    // copy, it keeps that match when the shared list changes.
    std::vector<Http::DtoModelWithParams> m_models;  // as when built or loaded
    QComboBox* m_combo = nullptr;
    QStandardItemModel* m_states = nullptr;
    QListView* m_stateView = nullptr;
    ClickableSvgWidget* m_toggle = nullptr;
    ClickableSvgWidget* m_loadDefault = nullptr;
    oxel_gui::wxSlider* m_threshold = nullptr;
    // The key from the last load(). modelKey() uses it only while m_missing is set.
    QString m_storedKey;
    // True while row 0 of the combo is the red entry; set and cleared together with that row.
    bool m_missing = false;
    // Follows the toggle and new picks, not the ticks of single rows.
    bool m_allSelected = true;
};

// Has state rows and a threshold. Of the three kinds it alone checks loaded rows against the
// model's own states.
class DetectionModel : public AiModelNode
{
    Q_OBJECT
public:
    DetectionModel();
    static QString Name() { return QStringLiteral("DetectionModel"); }
    QString caption() const override { return QStringLiteral("Detection Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 14; }
};

// A model choice without states or threshold, so states(), threshold() and both button accessors
// return null.
class ClassificationModel : public AiModelNode
{
    Q_OBJECT
public:
    ClassificationModel();
    static QString Name() { return QStringLiteral("ClassificationModel"); }
    QString caption() const override { return QStringLiteral("Classification Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 12; }
};

// Has states and a threshold like a detection node, and besides its own key it keeps and saves the
// one received on its input.
class SemanticSegmentationModel : public AiModelNode
{
    Q_OBJECT
public:
    SemanticSegmentationModel();
    static QString Name() { return QStringLiteral("SemanticSegmentationModel"); }
    QString caption() const override { return QStringLiteral("Semantic Segmentation Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 16; }
    void setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex) override;
    using AiModelNode::setInData;
    QString connectedModelKey() const { return m_connectedKey; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    QString m_connectedKey;
};

// Runs one of the server's anomaly-detection models.
class AnomalyModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    AnomalyModel();
    // Differs from the class name; name() reports this string, so a lookup by name needs it.
    static QString Name() { return QStringLiteral("AnomalyDetectionModel"); }
    QString caption() const override { return QStringLiteral("Anomaly Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 20; }
    QString outputText() const override { return modelKey(); }
    void load(const QJsonObject& object) override;

    // The stored key while the model is missing, otherwise the current row's key, or an empty
    // string when no row is current.
    QString modelKey() const;
    bool showsMissing() const { return m_missing; }
    QComboBox* comboBox() const { return m_combo; }
    oxel_gui::wxSlider* threshold() const { return m_threshold; }
    ClickableSvgWidget* loadDefaultButton() const { return m_loadDefault; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    QComboBox* m_combo = nullptr;
    oxel_gui::wxSlider* m_threshold = nullptr;
    ClickableSvgWidget* m_loadDefault = nullptr;
    // Set by load() and left as it is when another model is picked; m_missing decides whether it
    // counts.
    QString m_storedKey;
    bool m_missing = false;
};

// Two further AI nodes, defined but never registered or offered.
class DetectionInMemoryModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    DetectionInMemoryModel();
    static QString Name() { return QStringLiteral("DetectionInMemoryModel"); }
    QString caption() const override { return QStringLiteral("Detection In Memory Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 15; }
    QString outputText() const override { return modelKey(); }
    void load(const QJsonObject& object) override;
    QString modelKey() const;
    QComboBox* comboBox() const { return m_combo; }

protected:
    DetectionInMemoryModel(const std::vector<Http::DtoModelWithParams>& models, int res, const QString& objectName);
    void saveKeys(QJsonObject& object) const override;

private:
    // Copied at construction and matched to the combo row by row; load() does not refresh it.
    std::vector<Http::DtoModelWithParams> m_models;
    QComboBox* m_combo = nullptr;
    class QSpinBox* m_resX = nullptr;
    class QSpinBox* m_resY = nullptr;
    // Empty until a model is picked or a key loaded; while it is empty, modelKey() falls back to
    // the first model.
    QString m_selectedKey;
};

class ClassificationInMemoryModel : public DetectionInMemoryModel
{
    Q_OBJECT
public:
    ClassificationInMemoryModel();
    static QString Name() { return QStringLiteral("ClassificationInMemoryModel"); }
    QString caption() const override { return QStringLiteral("Classification In Memory Model"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 13; }
    // No output ports: this node only takes data in.
    unsigned outputCount() const override { return 0; }
    void setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex) override;
    using DetectionInMemoryModel::setInData;
    QString connectedModelKey() const { return m_connectedKey; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    QString m_connectedKey;
};
