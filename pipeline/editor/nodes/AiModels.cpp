/*
 * Builds the editor nodes that pick one of the server's models, and turns their choice into stored
 * JSON and back. Construction fills a combo box from a remoteModels list and connects the signals
 * only afterwards, so filling does not reach the handlers. From then on modelKey() answers for
 * both the output and the save, and load() sets the widgets from a stored object. AiModelNode and
 * AnomalyModel show a vanished model as an extra row 0 plus a flag, and the two must change
 * together; the in-memory nodes keep just the key.
 */
#include "pipeline/editor/nodes/AiModels.h"

#include "pipeline/editor/nodes/ClickableSvgWidget.h"
#include "pipeline/editor/nodes/NodeStyle.h"
#include "widgets/PlainToolTip.h"
#include "server/RemoteLists.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxSlider.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QSvgWidget>
#include <QVBoxLayout>

#include <iostream>

namespace {

// Display text only: the nodes recognise this state by their m_missing flag, so a server model
// with the same name causes no mix-up.
const QString kMissingModel = QStringLiteral("Missing Model");
const QString kDeselectIcon = QStringLiteral(":/Icons/Assets/Icons/Training/deselect_all.svg");
const QString kSelectIcon = QStringLiteral(":/Icons/Assets/Icons/Training/select_all.svg");
const QString kInfoIcon = QStringLiteral(":/Icons/Assets/Icons/Training/info.svg");
const QString kLoadDefaultIcon = QStringLiteral(":/Main/Assets/Icons/Pipeline/load_default.svg");

// library chooses the oxel_gui combo box over the plain Qt one. The two take their font through
// different calls; the rest is set the same way on either.
QComboBox* makeModelCombo(bool library, const QFont& font)
{
    QComboBox* box = nullptr;
    if (library) {
        auto* w = new oxel_gui::wxComboBox(nullptr, QSize(64, 64), QSize(64, 64));
        w->setComboFont(font);
        box = w;
    } else {
        box = new QComboBox;
        box->setFont(font);
    }
    box->setFixedSize(212, 32);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setStyleSheet(nodestyle::kComboBox);
    return box;
}

// Appends one row per model, so in an empty box row i stands for models[i], which AiModelNode and
// DetectionInMemoryModel rely on when they turn an index into a key. withKeys also puts the key in
// the row's UserRole data, where AnomalyModel reads it.
void fillModelCombo(QComboBox* box, const std::vector<Http::DtoModelWithParams>& models, bool withKeys)
{
    for (const Http::DtoModelWithParams& m : models) {
        const QString name = QString::fromStdString(m.name);
        box->addItem(name);
        box->setItemData(box->count() - 1, oxel_gui::plainToolTip(name), Qt::ToolTipRole);
        if (withKeys)
            box->setItemData(box->count() - 1, QString::fromStdString(m.key), Qt::UserRole);
    }
}

// Selects the new row 0, which moves the model rows down by one. Callers block the box's signals
// around this and set m_missing, since the index handlers and modelKey() read the rows by that
// flag.
void insertMissingEntry(QComboBox* box)
{
    box->insertItem(0, kMissingModel);
    box->setItemData(0, QColor(Qt::red), Qt::ForegroundRole);
    box->setItemData(0, QStringLiteral("This model is missing from the server"), Qt::ToolTipRole);
    box->setCurrentIndex(0);
    // Appended to the style already there; ending the missing state undoes it by setting
    // nodestyle::kComboBox afresh.
    box->setStyleSheet(box->styleSheet() + nodestyle::kMissingColour);
}

QLabel* infoLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(nodestyle::font(7, 57));
    label->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    return label;
}

QSvgWidget* infoIcon(const QString& tip)
{
    auto* icon = new QSvgWidget(kInfoIcon);
    icon->setFixedSize(18, 18);
    icon->setStyleSheet(nodestyle::kToolTip);
    icon->setToolTip(tip);
    return icon;
}

// The recall/precision row and the threshold slider with its "Load Default".
oxel_gui::wxSlider* addThreshold(QVBoxLayout* frame, ClickableSvgWidget** loadDefault)
{
    auto* labels = new QHBoxLayout;
    labels->addWidget(infoLabel(QStringLiteral("Recall")));
    labels->addWidget(infoIcon(QStringLiteral("Less miss rate but higher false detections")));
    labels->addStretch();
    labels->addWidget(infoLabel(QStringLiteral("Precision")));
    labels->addWidget(infoIcon(QStringLiteral("Less false detections, but higher miss rate")));
    frame->addLayout(labels);

    auto* row = new QHBoxLayout;
    auto* slider = new oxel_gui::wxSlider(nullptr, true);
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setStyleSheet(nodestyle::kSlider);
    row->addWidget(slider);
    auto* button = new ClickableSvgWidget(kLoadDefaultIcon);
    button->setFixedSize(22, 22);
    button->setToolTip(QStringLiteral("Load Default"));
    button->setStyleSheet(QStringLiteral("QPushButton{color: #101317; border:none;} QPushButton:hover{background-color: "
                                         "rgba(67, 189, 67, 255);} ")
                          + nodestyle::kToolTip);
    // The slider is the context object, so the connection goes when the slider does. 50 matches
    // the starting value above and the fallback in thresholdOf; change the three together.
    QObject::connect(button, &ClickableSvgWidget::clicked, slider, [slider] { slider->setValue(50); });
    row->addWidget(button);
    frame->addLayout(row);
    *loadDefault = button;
    return slider;
}

// A stored fraction is cut toward zero, so 62.9 loads as 62. A missing or non-numeric value gives
// 50, the same as Load Default.
int thresholdOf(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("threshold"));
    return v.isDouble() ? static_cast<int>(v.toDouble()) : 50;
}

// Returns a reference to the shared list, which load() copies. Segmentation takes the default
// branch, as would a kind added without its own case.
const std::vector<Http::DtoModelWithParams>& listOf(AiModelNode::Kind kind)
{
    switch (kind) {
    case AiModelNode::Kind::Detection: return remoteModels.detection;
    case AiModelNode::Kind::Classification: return remoteModels.classification;
    default: return remoteModels.semseg;
    }
}

} // namespace

// m_kind has to be set before the body runs, because hasStates() reads it to decide which widgets
// exist. A classification node gets no state list, toggle or threshold, and those pointers stay
// null.
AiModelNode::AiModelNode(Kind kind, const std::vector<Http::DtoModelWithParams>& models, const QString& objectName)
    : m_kind(kind), m_models(models)
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, objectName,
                                               QStringLiteral("#%1 {background-color: transparent;}").arg(objectName));
    nodestyle::addLabel(frame, QStringLiteral("Select Model"));
    m_combo = makeModelCombo(kind != Kind::Segmentation,
                             nodestyle::font(7, kind == Kind::Detection ? 57 : QFont::Normal));
    fillModelCombo(m_combo, m_models, false);
    frame->addWidget(m_combo);
    if (hasStates()) {
        if (kind == Kind::Detection)
            frame->addSpacing(5);
        auto* row = new QHBoxLayout;
        row->addWidget(nodestyle::addLabel(nullptr, QStringLiteral("States")));
        row->addStretch();
        m_toggle = new ClickableSvgWidget(kDeselectIcon);
        m_toggle->setFixedSize(16, 16);
        m_toggle->setStyleSheet(nodestyle::kToolTip);
        m_toggle->setToolTip(QStringLiteral("Deselect All"));
        row->addWidget(m_toggle);
        frame->addLayout(row);
        // Owned by the node through its QObject parent; a view does not take ownership of the
        // model it shows.
        m_states = new QStandardItemModel(this);
        m_stateView = new QListView;
        m_stateView->setModel(m_states);
        m_stateView->setFixedSize(212, 100);
        m_stateView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_stateView->setStyleSheet(nodestyle::kListView);
        m_stateView->setFont(nodestyle::font(7, 57));
        m_stateView->setFocusPolicy(Qt::NoFocus);
        m_stateView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frame->addWidget(m_stateView);
        if (kind == Kind::Detection)
            frame->addSpacing(5);
        m_threshold = addThreshold(frame, &m_loadDefault);
    }
    frame->addStretch();
    addGenerateOutput(frame);
    setWidget(outer);

    // Connected after the combo is filled. Filling already made row 0 current, so the first
    // model's states are put in by hand below rather than by onIndexChanged.
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &AiModelNode::onIndexChanged);
    if (m_toggle)
        connect(m_toggle, &ClickableSvgWidget::clicked, this, &AiModelNode::onToggle);
    if (hasStates() && !m_models.empty())
        setStateRows(m_models.front().state_names);
}

void AiModelNode::addStateRow(const QString& name, bool checked)
{
    auto* item = new QStandardItem(name);
    // Without the selectable and editable flags a row can be ticked but neither highlighted nor
    // renamed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_states->appendRow(item);
}

// Replaces the rows by names, all ticked. Earlier check marks are lost here, so load() brings
// saved rows back through addStateRow instead.
void AiModelNode::setStateRows(const std::vector<std::string>& names)
{
    m_states->clear();
    for (const std::string& n : names)
        addStateRow(QString::fromStdString(n), true);
}

// The icon and tip name what the next click will do, not the present state.
void AiModelNode::showToggle()
{
    m_toggle->load(m_allSelected ? kDeselectIcon : kSelectIcon);
    m_toggle->setToolTip(m_allSelected ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
}

void AiModelNode::onIndexChanged(int index)
{
    // Picking a real row ends the missing state; row 0 is the red entry itself, so only a higher
    // index counts. Its removal shifts the rows up: a pick of row 3 becomes row 2 and stands for
    // m_models[2], hence the index is read again.
    if (m_missing && index > 0) {
        m_missing = false;
        // Blocked because removing row 0 moves the current index, which would call this method
        // again from inside itself.
        m_combo->blockSignals(true);
        m_combo->removeItem(0);
        m_combo->blockSignals(false);
        m_combo->setStyleSheet(nodestyle::kComboBox);
        index = m_combo->currentIndex();
    }
    // An emptied combo reports -1, and the red entry has no model to take states from; both leave
    // the state rows as they are.
    if (!m_missing && index >= 0 && index < static_cast<int>(m_models.size())) {
        const Http::DtoModelWithParams& entry = m_models[static_cast<size_t>(index)];
        if (hasStates()) {
            setStateRows(entry.state_names);
            // The new rows all start ticked, so the toggle must go back to offering Deselect All.
            m_allSelected = true;
            showToggle();
            m_stateView->viewport()->update();
        } else {
            qDebug() << "Setting model:" << QString::fromStdString(entry.name) << entry.res_x << entry.res_y;
        }
    }
    m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
}

// Works from the flag, not from the ticks: with one of three rows unticked by hand and the flag
// true, the first click unticks the other two and the next one ticks all three.
void AiModelNode::onToggle()
{
    m_allSelected = !m_allSelected;
    for (int i = 0; i < m_states->rowCount(); ++i)
        m_states->item(i)->setCheckState(m_allSelected ? Qt::Checked : Qt::Unchecked);
    showToggle();
}

QString AiModelNode::modelKey() const
{
    // While the red entry shows, combo rows are one off from m_models, so the stored key is
    // returned before an index is used.
    if (m_missing)
        return m_storedKey;
    const int i = m_combo->currentIndex();
    if (i >= 0 && i < static_cast<int>(m_models.size()))
        return QString::fromStdString(m_models[static_cast<size_t>(i)].key);
    return QString();
}

QStringList AiModelNode::stateNames() const
{
    QStringList out;
    // Testing m_states in the loop condition gives an empty list for a classification node, which
    // has no rows.
    for (int i = 0; m_states && i < m_states->rowCount(); ++i)
        out << m_states->item(i)->text();
    return out;
}

QList<bool> AiModelNode::stateChecks() const
{
    QList<bool> out;
    for (int i = 0; m_states && i < m_states->rowCount(); ++i)
        out << (m_states->item(i)->checkState() == Qt::Checked);
    return out;
}

void AiModelNode::enterMissing()
{
    m_missing = true;
    m_combo->blockSignals(true);
    insertMissingEntry(m_combo);
    m_combo->blockSignals(false);
}

// Rebuilds the combo from the current server list, looks up the stored key in it and then restores
// the states. A key that is not found brings up the red entry, and the key is kept.
void AiModelNode::load(const QJsonObject& o)
{
    m_storedKey = o.value(QStringLiteral("model-key")).toString();
    // The lists as they are now: a node reads them when built and when loaded.
    m_models = listOf(m_kind);
    // Clearing and refilling both change the current index; unblocked, onIndexChanged would refill
    // the state rows and reset the toggle though nobody picked a model. clear() also removes a red
    // entry, so the flag and the style are reset with it.
    m_combo->blockSignals(true);
    m_combo->clear();
    m_missing = false;
    m_combo->setStyleSheet(nodestyle::kComboBox);
    fillModelCombo(m_combo, m_models, false);
    m_combo->blockSignals(false);

    if (!hasStates()) {
        loadGenerateOutput(o);
        bool matched = false;
        // Signals stay on here: for a node without states onIndexChanged only logs and sets the
        // tool tip. The loop has no break, so with duplicate keys the last one is selected.
        for (size_t i = 0; i < m_models.size(); ++i)
            if (QString::fromStdString(m_models[i].key) == m_storedKey) {
                m_combo->setCurrentIndex(static_cast<int>(i));
                matched = true;
            }
        if (!matched)
            enterMissing();
        m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
        return;
    }

    m_threshold->setValue(thresholdOf(o));
    m_states->clear();
    loadGenerateOutput(o);
    const QJsonArray saved = o.value(QStringLiteral("states")).toArray();
    // A saved row without a checked value comes back unticked, unlike the rows of setStateRows.
    auto addSavedRows = [&] {
        for (const QJsonValue& v : saved) {
            const QJsonObject s = v.toObject();
            addStateRow(s.value(QStringLiteral("state")).toString(), s.value(QStringLiteral("checked")).toBool(false));
        }
    };
    // Points into m_models, so that list must not be changed for the rest of this method.
    const Http::DtoModelWithParams* matched = nullptr;
    for (size_t i = 0; i < m_models.size(); ++i) {
        if (QString::fromStdString(m_models[i].key) != m_storedKey)
            continue;
        matched = &m_models[i];
        // Blocked so that onIndexChanged does not treat the lookup as a pick and reset the toggle;
        // the rows are filled just below.
        m_combo->blockSignals(true);
        m_combo->setCurrentIndex(static_cast<int>(i));
        m_combo->blockSignals(false);
        m_states->clear();
        // Saved rows win, as they carry the check marks. A document without states gets the
        // model's own, all ticked.
        if (!saved.isEmpty())
            addSavedRows();
        else
            setStateRows(m_models[i].state_names);
    }
    // With no model to ask, the saved rows are the only source of state names, and keeping them
    // lets saveKeys() write them back.
    if (!matched) {
        enterMissing();
        m_states->clear();
        addSavedRows();
    }
    m_stateView->viewport()->update();
    m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));

    // Only a detection node compares its rows with the model's, by count, text and order. Saved
    // car, bus against the model's car, bus, van gives 2 rows against 3, so the model's three
    // replace them, ticked, and the saved ticks are dropped. A model that lists no states leaves
    // the saved rows alone.
    if (m_kind == Kind::Detection && matched && !matched->state_names.empty()) {
        bool same = static_cast<size_t>(m_states->rowCount()) == matched->state_names.size();
        for (int i = 0; same && i < m_states->rowCount(); ++i)
            same = m_states->item(i)->text() == QString::fromStdString(matched->state_names[static_cast<size_t>(i)]);
        if (!same) {
            qDebug() << "Wrong states from detection node in the db";
            setStateRows(matched->state_names);
        }
    }
}

// Goes through modelKey(), which returns the stored key while the model is missing, so loading and
// saving such a node does not change its key.
void AiModelNode::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("model-key"), modelKey());
    if (hasStates()) {
        QJsonArray states;
        for (int i = 0; i < m_states->rowCount(); ++i) {
            QJsonObject s;
            s.insert(QStringLiteral("state"), m_states->item(i)->text());
            s.insert(QStringLiteral("checked"), m_states->item(i)->checkState() == Qt::Checked);
            states.append(s);
        }
        o.insert(QStringLiteral("states"), states);
        o.insert(QStringLiteral("threshold"), m_threshold->value());
    }
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

DetectionModel::DetectionModel() : AiModelNode(Kind::Detection, remoteModels.detection, QStringLiteral("DetectionModel"))
{
}

ClassificationModel::ClassificationModel()
    : AiModelNode(Kind::Classification, remoteModels.classification, QStringLiteral("ClassificationModel"))
{
}

SemanticSegmentationModel::SemanticSegmentationModel()
    : AiModelNode(Kind::Segmentation, remoteModels.semseg, QStringLiteral("SemanticSegmentationModel"))
{
}

// Remembers the last text that arrived. When textOf() yields none, the earlier key stays instead
// of being cleared.
void SemanticSegmentationModel::setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex)
{
    QString text;
    if (!textOf(data, &text))
        return;
    m_connectedKey = text;
    std::cout << "from SemanticSegmentationModel " << text.toStdString() << std::endl;
}

// The base call writes the node's own model, states and threshold; without it only the received
// key would be stored.
void SemanticSegmentationModel::saveKeys(QJsonObject& o) const
{
    AiModelNode::saveKeys(o);
    o.insert(QStringLiteral("connected-model-key"), m_connectedKey);
}

// Unlike AiModelNode this keeps no copy of the model list: each model row carries its key, so the
// red entry's shift of the rows does not matter to a lookup.
AnomalyModel::AnomalyModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("AnomalyModel"),
                                               QStringLiteral("#AnomalyModel {background-color: transparent;}"));
    nodestyle::addLabel(frame, QStringLiteral("Select Model"));
    m_combo = makeModelCombo(true, nodestyle::font(7, 57));
    fillModelCombo(m_combo, remoteModels.anomaly_detection, true);
    frame->addWidget(m_combo);
    m_threshold = addThreshold(frame, &m_loadDefault);
    frame->addStretch();
    addGenerateOutput(frame);
    setWidget(outer);
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Leaves the missing state as AiModelNode::onIndexChanged does, but need not read the
        // index again, as the key comes from the current row's data.
        if (m_missing && index > 0) {
            m_missing = false;
            m_combo->blockSignals(true);
            m_combo->removeItem(0);
            m_combo->blockSignals(false);
            m_combo->setStyleSheet(nodestyle::kComboBox);
        }
        m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
    });
}

QString AnomalyModel::modelKey() const
{
    if (m_missing)
        return m_storedKey;
    return m_combo->currentIndex() >= 0 ? m_combo->currentData(Qt::UserRole).toString() : QString();
}

// Works on the rows filled at construction and does not fetch the list again. A red entry from an
// earlier load is taken out first, or a second one would be inserted above it.
void AnomalyModel::load(const QJsonObject& o)
{
    m_storedKey = o.value(QStringLiteral("model-key")).toString();
    m_threshold->setValue(thresholdOf(o));
    loadGenerateOutput(o);
    m_combo->blockSignals(true);
    if (m_missing) {
        m_combo->removeItem(0);
        m_combo->setStyleSheet(nodestyle::kComboBox);
        m_missing = false;
    }
    m_combo->blockSignals(false);
    // An empty stored key skips the search and leads to the red entry, as does a key that no row
    // carries.
    const int found = m_storedKey.isEmpty() ? -1 : m_combo->findData(m_storedKey, Qt::UserRole);
    if (found >= 0) {
        m_combo->setCurrentIndex(found);
    } else {
        m_missing = true;
        m_combo->blockSignals(true);
        insertMissingEntry(m_combo);
        m_combo->blockSignals(false);
    }
    m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
}

void AnomalyModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("model-key"), modelKey());
    o.insert(QStringLiteral("threshold"), m_threshold->value());
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

DetectionInMemoryModel::DetectionInMemoryModel()
    : DetectionInMemoryModel(remoteModels.detection, 640, QStringLiteral("detectionInMemoryModel"))
{
}

// Shared by both in-memory nodes, which differ in the list, the starting resolution (640 or 224)
// and the object name.
DetectionInMemoryModel::DetectionInMemoryModel(const std::vector<Http::DtoModelWithParams>& models, int res,
                                               const QString& objectName)
    : m_models(models)
{
    nodestyle::font(7);  // registers the Inter fonts
    auto* outer = new QWidget;
    if (!objectName.isEmpty())
        outer->setObjectName(objectName);
    auto* l = new QVBoxLayout(outer);
    l->addWidget(new QLabel(QStringLiteral("Select Model")));
    auto* combo = new oxel_gui::wxComboBox(nullptr, QSize(64, 64), QSize(64, 64));
    combo->setFixedSize(192, 32);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_combo = combo;
    fillModelCombo(m_combo, m_models, false);
    l->addWidget(m_combo);
    // Adds a label with a spin box below it, and returns the box so that the caller can keep it.
    auto spin = [&](const QString& label) {
        l->addWidget(new QLabel(label));
        auto* s = new QSpinBox;
        s->setRange(0, 10000);
        s->setSingleStep(1);
        s->setValue(res);
        s->setFixedSize(192, 32);
        s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        l->addWidget(s);
        return s;
    };
    m_resX = spin(QStringLiteral("ResX"));
    m_resY = spin(QStringLiteral("ResY"));
    setWidget(outer);
    // activated also fires when the user picks the row that is already current, which
    // currentIndexChanged does not. After loading an unlisted key with row 0 showing, picking row
    // 0 therefore still replaces the key.
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(m_models.size()))
            m_selectedKey = QString::fromStdString(m_models[static_cast<size_t>(i)].key);
    });
    // Covers index changes made from code, for which activated is not sent.
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(m_models.size()))
            m_selectedKey = QString::fromStdString(m_models[static_cast<size_t>(i)].key);
    });
}

QString DetectionInMemoryModel::modelKey() const
{
    // A loaded key stays, even when the server no longer lists it.
    if (!m_selectedKey.isEmpty())
        return m_selectedKey;
    // Before a pick or load the combo shows row 0, selected while it was filled and before the
    // handlers were connected, so the first model's key is the matching answer.
    return m_models.empty() ? QString() : QString::fromStdString(m_models.front().key);
}

void DetectionInMemoryModel::load(const QJsonObject& o)
{
    // A spin box limits a value to its range, so a stored 12000 shows and saves as 10000.
    m_resX->setValue(nodestyle::intOf(o, "resx"));
    m_resY->setValue(nodestyle::intOf(o, "resy"));
    const QString key = o.value(QStringLiteral("model-key")).toString();
    for (size_t i = 0; i < m_models.size(); ++i)
        if (QString::fromStdString(m_models[i].key) == key)
            m_combo->setCurrentIndex(static_cast<int>(i));
    // Set last, because selecting a row above runs the handler, which writes m_selectedKey too. A
    // key that the list lacks is kept this way as well.
    m_selectedKey = key;
}

void DetectionInMemoryModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("model-key"), modelKey());
    o.insert(QStringLiteral("resx"), m_resX->value());
    o.insert(QStringLiteral("resy"), m_resY->value());
}

ClassificationInMemoryModel::ClassificationInMemoryModel()
    : DetectionInMemoryModel(remoteModels.classification, 224, QString())
{
}

// As in SemanticSegmentationModel, input without text leaves the last key in place.
void ClassificationInMemoryModel::setInData(std::shared_ptr<QtNodes::NodeData> data, PortIndex)
{
    QString text;
    if (!textOf(data, &text))
        return;
    m_connectedKey = text;
    std::cout << "from ClassificationInMemoryModel " << text.toStdString() << std::endl;
}

void ClassificationInMemoryModel::saveKeys(QJsonObject& o) const
{
    DetectionInMemoryModel::saveKeys(o);
    o.insert(QStringLiteral("connected-model-key"), m_connectedKey);
}
