/*
 * Builds the controls of the nodes that split or close a branch, and moves their settings to and
 * from JSON. In the state and fork nodes a hidden combo box holds the working state: a change of
 * its current index updates the output count, and portCountChanged() goes out when that count
 * differs from the last one. The state node reads the selected index plus one, the fork the number
 * of items, so code that fills either box must also select its last item. The end node has no
 * outputs and keeps a name and a check box.
 */
#include "pipeline/editor/nodes/BranchingModels.h"

#include "pipeline/editor/nodes/NodeStyle.h"
#include "widgets/PlainToolTip.h"
#include "widgets/wxCheckBox.h"

#include <QComboBox>
#include <QDebug>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

#include <iostream>

StateConditionModel::StateConditionModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("StateConditionModel"),
                                               QStringLiteral("#StateConditionModel {background-color: transparent;}"), 10);
    m_states = new QComboBox;
    m_states->setFont(nodestyle::font(7, 50));
    m_states->setFixedSize(212, 32);
    m_states->setStyleSheet(nodestyle::kToolTip);
    frame->addWidget(m_states);
    // The box stays hidden because it serves as the list of states behind the port captions, not
    // as a choice for the user.
    m_states->hide();
    m_decisive = nodestyle::makeCheckBox(QStringLiteral("Decisive Branch"), QStringLiteral("checkboxSingleOutput"));
    m_decisive->setStyleSheet(QString(nodestyle::kGenerateOutput) + " " + nodestyle::kToolTip);
    m_decisive->setMinimumWidth(50);
    m_decisive->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_decisive->setToolTip(QStringLiteral("When enabled, this branch alone determines the final audit outcome. \n"
                                          "Results from other branches are ignored."));
    frame->addWidget(m_decisive);
    setWidget(outer);
    // The index stands for the count here, so the last item has to be selected: index 3 of four
    // states gives 4 outputs, and index -1 of an emptied list gives 0.
    connect(m_states, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (!m_skip)
            setOutputCount(static_cast<unsigned>(i + 1));
        m_skip = false;
        m_states->setToolTip(oxel_gui::plainToolTip(m_states->currentText()));
    });
}

void StateConditionModel::setOutputCount(unsigned count)
{
    if (count == m_outputCount)
        return;
    // The new count is stored before the signal, so a slot that asks outputCount() gets the new
    // value.
    m_outputCount = count;
    emit portCountChanged();
}

QString StateConditionModel::portCaption(PortType portType, PortIndex index) const
{
    if (portType != PortType::Out)
        return QString();
    // Ports and list items share their numbering. A port beyond the list falls back to a number
    // counted from 1: with two states, index 2 reads "Output 3".
    if (index >= 0 && index < m_states->count())
        return m_states->itemText(index);
    return QStringLiteral("Output %1").arg(index + 1);
}

void StateConditionModel::setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex)
{
    QString text;
    // Data that textOf() turns down leaves the key of the earlier connection in place.
    if (!textOf(data, &text))
        return;
    m_connectedKey = text;
    std::cout << "from Model: " << text.toStdString() << std::endl;
}

QStringList StateConditionModel::states() const
{
    QStringList out;
    for (int i = 0; i < m_states->count(); ++i)
        out << m_states->itemText(i);
    return out;
}

void StateConditionModel::onConnectionCreated(const ConnectionId& id)
{
    qDebug() << "StateConditionModel Connection created:"
             << "  Source Node ID:" << id.outNodeId << "  Source Port Index:" << id.outPortIndex
             << "  Destination Node ID:" << id.inNodeId << "  Destination Port Index:" << id.inPortIndex;
}

void StateConditionModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("states"), QJsonArray::fromStringList(states()));
    // load() does not read this key back; setInData() is what fills m_connectedKey.
    o.insert(QStringLiteral("connected-model-key"), m_connectedKey);
    o.insert(QStringLiteral("single-output"), m_decisive->isChecked());
}

void StateConditionModel::load(const QJsonObject& o)
{
    m_decisive->setChecked(o.value(QStringLiteral("single-output")).toBool(false));
    // The saved states come back at once, so connections from their outputs
    // survive whatever order a document lists the connections in; the view
    // checks them again when the feeding AI node's connection is made.
    QStringList saved;
    for (const QJsonValue& v : o.value(QStringLiteral("states")).toArray())
        saved << v.toString();
    // Without the block, the refill would run the index handler at each step: three states would
    // take the node through 0 outputs on clear(), 1 on addItems() and 3 on the final selection.
    // Blocked, it makes one change, in setOutputCount() below.
    m_states->blockSignals(true);
    m_states->clear();
    m_states->addItems(saved);
    // Selecting the last item keeps index plus one equal to the count that is set below. With no
    // saved states the index stays -1, which matches 0 outputs.
    if (!saved.isEmpty())
        m_states->setCurrentIndex(saved.size() - 1);
    m_states->blockSignals(false);
    m_skip = false;
    // The handler that normally refreshes the tool tip was muted during the refill, so it is done
    // by hand.
    m_states->setToolTip(oxel_gui::plainToolTip(m_states->currentText()));
    setOutputCount(static_cast<unsigned>(saved.size()));
}

ForkModel::ForkModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("ForkModel"),
                                               QStringLiteral("#ForkModel {background-color: transparent;}"));
    auto button = [&](const QString& text) {
        auto* b = new QPushButton(text);
        b->setStyleSheet(nodestyle::kPushButton);
        b->setLayoutDirection(Qt::RightToLeft);
        b->setFont(nodestyle::font(7, 50));
        frame->addWidget(b);
        return b;
    };
    m_add = button(QStringLiteral("Add"));
    m_remove = button(QStringLiteral("Remove"));
    m_outputs = new QComboBox;
    frame->addWidget(m_outputs);
    m_outputs->hide();
    setWidget(outer);
    connect(m_add, &QPushButton::clicked, this, &ForkModel::add);
    connect(m_remove, &QPushButton::clicked, this, &ForkModel::remove);
    // Counts the items and ignores the index, so a mere change of selection has no effect. Adding
    // to a filled list does not move the index, which is why appendItems() selects the last item
    // to get here.
    connect(m_outputs, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        const unsigned count = static_cast<unsigned>(m_outputs->count());
        if (count == m_outputCount)
            return;
        m_outputCount = count;
        emit portCountChanged();
    });
}

void ForkModel::appendItems(int n)
{
    // Labels run on from the present length: two items and n = 2 add "3" and "4". The selection
    // after the loop reports them as one change, from 2 to 4 outputs.
    for (int i = 0; i < n; ++i)
        m_outputs->addItem(QString::number(m_outputs->count() + 1));
    m_outputs->setCurrentIndex(m_outputs->count() - 1);
}

void ForkModel::add()
{
    // A new fork has one output but an empty list. Item "1" stands for that existing output and
    // changes no count; the item added next is "2", so the first click gives two outputs. Without
    // this step the first click would seem to do nothing.
    if (m_outputs->count() == 0)
        m_outputs->addItem(QStringLiteral("1"));
    appendItems(1);
}

void ForkModel::remove()
{
    // The first output cannot be removed, so a fork keeps at least one.
    if (m_outputs->count() <= 1)
        return;
    m_outputs->removeItem(m_outputs->count() - 1);
    m_outputs->setCurrentIndex(m_outputs->count() - 1);
}

void ForkModel::saveKeys(QJsonObject& o) const
{
    // A fork whose list was never filled writes 0 although it has one output; load() skips the 0
    // and the node keeps its initial single output.
    o.insert(QStringLiteral("outputNumber"), m_outputs->count());
}

void ForkModel::load(const QJsonObject& o)
{
    const int n = nodestyle::intOf(o, "outputNumber");
    // On a new node, n = 3 adds "1" to "3" and ends with 3 outputs, while n = 1 adds "1" and sends
    // no signal, as the count already was 1.
    if (n > 0)
        appendItems(n);
}

EndBranchModel::EndBranchModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("EndBranchModel"),
                                               QStringLiteral("#EndBranchModel {background-color: transparent;}"));
    nodestyle::addLabel(frame, QStringLiteral("Branch Name"));
    m_name = new QLineEdit;
    m_name->setFixedSize(192, 32);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_name->setStyleSheet(nodestyle::kLineEdit);
    m_name->setFont(nodestyle::font(7, 57));
    m_name->setText(QStringLiteral("branch_name"));
    m_name->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("[A-z0-9!#$%^&*().,<>{}?_=@+-|;:'/\"]+"), Qt::CaseSensitive), m_name));
    frame->addWidget(m_name);
    m_outOfScope = nodestyle::makeCheckBox(QStringLiteral("Out Of Scope"), QString(), 8);
    frame->addWidget(m_outOfScope);
    setWidget(outer);
    // setText() fires textChanged again from inside this slot. The second call sees
    // "serial_number_", which no longer matches, so the recursion ends there.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        // "serial_number" is reserved for the serial number branch.
        if (text == QLatin1String("serial_number"))
            m_name->setText(QStringLiteral("serial_number_"));
    });
}

void EndBranchModel::setBranchName(const QString& name)
{
    // Goes through the same textChanged slot as typing, so "serial_number" becomes
    // "serial_number_" here too.
    m_name->setText(name);
}

QString EndBranchModel::outputText() const
{
    // Trimmed in the same way as the saved "branch-name", so the passed text and the stored name
    // agree.
    return m_name->text().trimmed();
}

void EndBranchModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("branch-name"), m_name->text().trimmed());
    o.insert(QStringLiteral("out-of-scope"), m_outOfScope->isChecked());
}

void EndBranchModel::load(const QJsonObject& o)
{
    // A document without the key empties the field, replacing the default "branch_name"; the check
    // box below keeps its state when its key is absent.
    m_name->setText(o.value(QStringLiteral("branch-name")).toString());
    if (o.contains(QStringLiteral("out-of-scope")))
        m_outOfScope->setChecked(o.value(QStringLiteral("out-of-scope")).toBool(false));
}
