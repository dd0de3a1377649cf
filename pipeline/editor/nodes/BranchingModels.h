/*
 * Declares the nodes that steer the branches of a pipeline: one with an output per state, one that
 * multiplies its input, and two that end a branch with no outputs. The base class asks each for
 * its captions, type code and output count through virtual functions, and calls on saveKeys() and
 * load() for the settings. Where the output count can change, it is kept in a member beside the
 * hidden combo box it is derived from, and both must move together.
 */
#pragma once
#include "pipeline/editor/nodes/ConnectionId.h"
#include "pipeline/editor/nodes/PipelineNodeModel.h"

class QComboBox;
class QLineEdit;
class QPushButton;
namespace oxel_gui {
class wxCheckBox;
}

// One output per state of the AI model that feeds it.
class StateConditionModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    StateConditionModel();
    static QString Name() { return QStringLiteral("StateConditionModel"); }
    QString caption() const override { return QStringLiteral("State Condition"); }
    QString name() const override { return Name(); }
    // The type codes in this header are distinct (21, 22, 25 and 27); a new node needs a code of
    // its own.
    int typeCode() const override { return 21; }
    unsigned outputCount() const override { return m_outputCount; }
    // Captions show on the output side alone, where portCaption() has state names to give; for
    // input ports it returns an empty string.
    bool portCaptionVisible(PortType portType, PortIndex) const override { return portType == PortType::Out; }
    QString portCaption(PortType portType, PortIndex index) const override;
    void setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex) override;
    QString outputText() const override { return QString(); }
    void load(const QJsonObject& object) override;

    // Gives access to the live box, not a copy. Whoever refills it has to select the last item
    // afterwards, since the output count follows the selected index.
    QComboBox* stateList() const { return m_states; }
    oxel_gui::wxCheckBox* decisiveBox() const { return m_decisive; }
    QString connectedModelKey() const { return m_connectedKey; }
    QStringList states() const;

public slots:
    void onConnectionCreated(const ConnectionId& id);

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    void setOutputCount(unsigned count);

    // Starts at 0: the node has no outputs until states are loaded or put into the list.
    unsigned m_outputCount = 0;
    bool m_skip = false;
    // Text last received through setInData(); empty until a first usable text arrives.
    QString m_connectedKey;
    QComboBox* m_states = nullptr;
    oxel_gui::wxCheckBox* m_decisive = nullptr;
};

// Copies its input to as many outputs as the user sets.
class ForkModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    ForkModel();
    static QString Name() { return QStringLiteral("ForkModel"); }
    QString caption() const override { return QStringLiteral("Fork"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 22; }
    unsigned outputCount() const override { return m_outputCount; }
    void load(const QJsonObject& object) override;

    void add();
    void remove();
    QComboBox* outputList() const { return m_outputs; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    void appendItems(int n);

    // Starts at 1 while m_outputs is still empty. add() evens this out by first listing the output
    // that already exists.
    unsigned m_outputCount = 1;
    QComboBox* m_outputs = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

// Closes a branch under a branch name.
class EndBranchModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    EndBranchModel();
    static QString Name() { return QStringLiteral("EndBranchModel"); }
    QString caption() const override { return QStringLiteral("End Branch"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 25; }
    // With no outputs nothing can be connected behind this node; the branch name leaves it through
    // outputText() and the saved keys.
    unsigned outputCount() const override { return 0; }
    QString outputText() const override;
    void load(const QJsonObject& object) override;

    void setBranchName(const QString& name);
    QLineEdit* nameField() const { return m_name; }
    oxel_gui::wxCheckBox* outOfScopeBox() const { return m_outOfScope; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    QLineEdit* m_name = nullptr;
    oxel_gui::wxCheckBox* m_outOfScope = nullptr;
};

// Closes the branch that reads a part's serial number.
class SerialBranchModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    // The node has no controls and no keys of its own, so it needs neither load() nor saveKeys().
    // EndBranchModel changes the name "serial_number" because it is reserved for this branch.
    static QString Name() { return QStringLiteral("SerialBranchModel"); }
    QString caption() const override { return QStringLiteral("Serial Number Branch"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 27; }
    unsigned outputCount() const override { return 0; }
};
