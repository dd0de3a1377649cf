/*
 * Implements the two ends of a pipeline: a combo box that picks a server imageset and a text field
 * that names the result. The source node fills its combo from the global remoteImagesets and
 * remembers the choice by key, so a graph still finds its imageset after the list is reordered. If
 * a loaded key is not in the list, a red placeholder takes row 0 and the key is kept until the
 * user picks a real row. That placeholder shifts the other rows by one, which is why m_missing has
 * to be checked before a row is used as a list index.
 */
#include "pipeline/editor/nodes/ImagesetModels.h"

#include "pipeline/editor/nodes/NodeStyle.h"
#include "widgets/PlainToolTip.h"
#include "server/RemoteLists.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"

#include <QLineEdit>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {

const QString kMissingImageset = QStringLiteral("Missing Imageset");

// Returns a pointer into remoteImagesets, so it must not be kept across a change to that list.
// Null means that no set has the key.
const Http::DtoImageset* imagesetWithKey(const QString& key)
{
    const std::string k = key.toStdString();
    for (const Http::DtoImageset& set : remoteImagesets)
        if (set.key == k)
            return &set;
    return nullptr;
}

} // namespace

SourceImagesetModel::SourceImagesetModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("sourceImagesetModel"),
                                               QStringLiteral("#sourceImagesetModel {background-color: transparent;}"));
    m_combo = new oxel_gui::wxComboBox(nullptr, QSize(64, 64), QSize(64, 64));
    m_combo->setFixedSize(192, 32);
    m_combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_combo->setComboFont(nodestyle::font(7, QFont::Normal));
    m_combo->setStyleSheet(nodestyle::kComboBox);
    frame->addWidget(m_combo);
    // Filled before the signal is connected, so adding the first row does not reach
    // onIndexChanged. m_selectedKey stays empty and imagesetKey falls back to the first set, which
    // is also the row shown.
    fill();
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SourceImagesetModel::onIndexChanged);
    setWidget(outer);
}

// Appends one row per set in list order, so row i stands for remoteImagesets[i]. It does not clear
// the box; load does that first.
void SourceImagesetModel::fill()
{
    for (const Http::DtoImageset& set : remoteImagesets) {
        const QString name = QString::fromStdString(set.name);
        m_combo->addItem(name);
        m_combo->setItemData(m_combo->count() - 1, oxel_gui::plainToolTip(name), Qt::ToolTipRole);
    }
}

void SourceImagesetModel::onIndexChanged(int index)
{
    // A real row was picked while the placeholder was showing. With sets in rows 1 to 3 and row 3
    // picked, removing row 0 leaves row 2 current, which is the matching list index, so index is
    // read again. Signals are blocked because the removal would otherwise call this method again.
    if (m_missing && index > 0) {
        m_missing = false;
        m_combo->blockSignals(true);
        m_combo->removeItem(0);
        m_combo->blockSignals(false);
        m_combo->setStyleSheet(nodestyle::kComboBox);
        index = m_combo->currentIndex();
    }
    // Skipped while the placeholder is current, so the key from the graph survives. The bounds
    // cover -1, an empty box, and a list that is shorter than the rows.
    if (!m_missing && index >= 0 && index < static_cast<int>(remoteImagesets.size()))
        m_selectedKey = QString::fromStdString(remoteImagesets[static_cast<size_t>(index)].key);
    m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
}

// While the set is missing, this gives the key as it was loaded, so saving the graph again does
// not lose it. Otherwise an unknown key falls back to the first set, or to an empty string when
// the server has none.
QString SourceImagesetModel::imagesetKey() const
{
    if (m_missing)
        return m_selectedKey;
    if (const Http::DtoImageset* set = imagesetWithKey(m_selectedKey))
        return QString::fromStdString(set->key);
    return remoteImagesets.empty() ? QString() : QString::fromStdString(remoteImagesets.front().key);
}

QString SourceImagesetModel::imagesetName() const
{
    // The combo shows the placeholder here, so that text is the name reported.
    if (m_missing)
        return m_combo->currentText();
    if (const Http::DtoImageset* set = imagesetWithKey(m_selectedKey))
        return QString::fromStdString(set->name);
    return remoteImagesets.empty() ? QString() : QString::fromStdString(remoteImagesets.front().name);
}

void SourceImagesetModel::saveKeys(QJsonObject& object) const
{
    // load looks only at the key; the name is written beside it but not read back here.
    object.insert(QStringLiteral("imageset-key"), imagesetKey());
    object.insert(QStringLiteral("imageset-name"), imagesetName());
}

void SourceImagesetModel::load(const QJsonObject& object)
{
    const QString key = object.value(QStringLiteral("imageset-key")).toString();
    // Blocked for the whole rebuild. Otherwise clearing and refilling would run onIndexChanged,
    // and the first row added would overwrite m_selectedKey with the first set's key.
    m_combo->blockSignals(true);
    m_combo->clear();
    m_missing = false;
    m_combo->setStyleSheet(nodestyle::kComboBox);
    fill();
    int found = -1;
    // The rows were just rebuilt from this same list, so the list index found is also the combo
    // row. The key is stored by hand because the handler is blocked.
    for (size_t i = 0; i < remoteImagesets.size(); ++i)
        if (QString::fromStdString(remoteImagesets[i].key) == key) {
            found = static_cast<int>(i);
            m_selectedKey = key;
        }
    if (found >= 0) {
        m_combo->setCurrentIndex(found);
    } else if (!key.isEmpty()) {
        m_missing = true;
        m_combo->insertItem(0, kMissingImageset);
        m_combo->setItemData(0, QColor(Qt::red), Qt::ForegroundRole);
        m_combo->setItemData(0, QStringLiteral("This imageset is missing from the server"), Qt::ToolTipRole);
        // Needed because inserting above the current row moves the selection down with it, from 0
        // to 1.
        m_combo->setCurrentIndex(0);
        // Appended after the normal sheet so that its colour wins; setting kComboBox alone, as
        // onIndexChanged does, takes it off again.
        m_combo->setStyleSheet(m_combo->styleSheet() + nodestyle::kMissingColour);
        m_selectedKey = key;
    } else {
        m_combo->setCurrentIndex(0);
    }
    m_combo->blockSignals(false);
    // onIndexChanged normally sets this, but it did not run while signals were blocked.
    m_combo->setToolTip(oxel_gui::plainToolTip(m_combo->currentText()));
}

TargetImagesetModel::TargetImagesetModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* frame = nodestyle::buildFrame(&outer, QStringLiteral("TargetImagesetModel"),
                                               QStringLiteral("#TargetImagesetModel {background-color: transparent;}"));
    m_name = new QLineEdit;
    m_name->setFixedSize(192, 32);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_name->setStyleSheet(nodestyle::kLineEdit);
    m_name->setFont(nodestyle::font(7, 57));
    m_name->setText(QStringLiteral("target_imageset_name"));
    // The validator has the line edit as its parent and is deleted with it.
    m_name->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("[A-z0-9!@#$%^&*().,<>{}<>?_=+-|;:'\"/]+"), Qt::CaseSensitive), m_name));
    frame->addWidget(m_name);
    m_gallery = nodestyle::makeCheckBox(QStringLiteral("Save To Gallery"));
    m_gallery->setChecked(true);
    frame->addWidget(m_gallery);
    setWidget(outer);
}

// Trimmed in the same way as in saveKeys, so the output text and the stored name agree; the field
// itself keeps any outer spaces.
QString TargetImagesetModel::outputText() const
{
    return m_name->text().trimmed();
}

void TargetImagesetModel::saveKeys(QJsonObject& object) const
{
    // Kept as text only: consumers encode it before it reaches a path or URL.
    object.insert(QStringLiteral("imageset-name"), m_name->text().trimmed());
    object.insert(QStringLiteral("gallery-save"), m_gallery->isChecked());
}

void TargetImagesetModel::load(const QJsonObject& object)
{
    // An absent name empties the field; the default text is not put back.
    m_name->setText(object.value(QStringLiteral("imageset-name")).toString());
    // An absent or non-boolean value unticks the box, although a new node starts with it ticked.
    m_gallery->setChecked(object.value(QStringLiteral("gallery-save")).toBool(false));
}
