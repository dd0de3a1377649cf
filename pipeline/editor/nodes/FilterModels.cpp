/*
 * Builds the controls of the filter and readout nodes and carries their values to and from JSON. A
 * constructor fills a frame with controls and hands it to setWidget(); from then on the controls
 * themselves hold most settings, and saveKeys() and load() read and write them directly. Both must
 * use the same key names, or a stored value is lost on loading. The string filter differs, as it
 * keeps a string list in step with a column of row widgets, and in the OCR node the order of
 * loading matters because one check box overwrites other fields.
 */
#include "pipeline/editor/nodes/FilterModels.h"

#include "pipeline/editor/nodes/NodeStyle.h"
#include "widgets/wxCheckBox.h"
#include "widgets/PlainToolTip.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using nodestyle::intOf;

namespace {

QVBoxLayout* frameNamed(const QString& objectName, QWidget** outer)
{
    // The name goes both to the frame and into the "#" selector. An ID selector keeps the
    // transparent background to that one object, so the controls inside keep their own styles.
    return nodestyle::buildFrame(outer, objectName, QStringLiteral("#%1 {background-color: transparent;}").arg(objectName));
}

} // namespace

QString descriptionToolTip(const QString& description)
{
    // An empty tool tip makes Qt show none, instead of a bare "Description:" heading.
    if (description.isEmpty())
        return QString();
    // The text is escaped because it is placed inside markup: "a < b" becomes "a &lt; b" and shows
    // as typed. With pre-wrap the line breaks of the description survive.
    return QStringLiteral("<b>Description:</b>")
           + QStringLiteral("<p style='white-space: pre-wrap; max-width: 300px;'>%1</p>").arg(description.toHtmlEscaped());
}

SizeFilterModel::SizeFilterModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameNamed(QStringLiteral("SizeFilterModel"), &outer);
    area = nodestyle::addSpinBox(f, QStringLiteral("Amount (px)"), 0, 10000000, 0);
    method = nodestyle::addChoice(f, QStringLiteral("Method"), {QStringLiteral("Whole Area"), QStringLiteral("Diagonal Length")});
    addGenerateOutput(f);
    setWidget(outer);
}

void SizeFilterModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("area"), area->value());
    // The method is stored as its position, "Whole Area" as 0 and "Diagonal Length" as 1. The
    // order of the choices is thus part of the document format, and new ones belong at the end.
    o.insert(QStringLiteral("method"), method->currentIndex());
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

void SizeFilterModel::load(const QJsonObject& o)
{
    area->setValue(intOf(o, "area"));
    nodestyle::setChoice(method, intOf(o, "method"));
    loadGenerateOutput(o);
}

EdgePercentModel::EdgePercentModel(const QString& objectName, const QString& keyPrefix) : m_prefix(keyPrefix)
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameNamed(objectName, &outer);
    // The same index is used for the label, the spin box and the key in kEdges, so these four must
    // stay in the order top, left, right, bottom.
    const char* labels[4] = {"Top (%)", "Left (%)", "Right (%)", "Bottom (%)"};
    for (int i = 0; i < 4; ++i)
        edges[i] = nodestyle::addSpinBox(f, QLatin1String(labels[i]), 0, 99, 0);
    f->addSpacing(5);
    addGenerateOutput(f);
    setWidget(outer);
}

namespace {
// Key endings in the order of the labels above. Swapping two entries here alone would store, for
// instance, the left percentage under the key for the right.
const char* const kEdges[4] = {"top", "left", "right", "bottom"};
}

void EdgePercentModel::saveKeys(QJsonObject& o) const
{
    for (int i = 0; i < 4; ++i)
        o.insert(m_prefix + QLatin1String(kEdges[i]), edges[i]->value());
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

void EdgePercentModel::load(const QJsonObject& o)
{
    for (int i = 0; i < 4; ++i)
        edges[i]->setValue(o.value(m_prefix + QLatin1String(kEdges[i])).toInt(0));
    loadGenerateOutput(o);
}

// The prefix given here is part of the stored format, as it makes up the keys "percentage_top" to
// "percentage_bottom".
PredictionPositionFilterModel::PredictionPositionFilterModel()
    : EdgePercentModel(QStringLiteral("PredictionPositionFilterModel"), QStringLiteral("percentage_"))
{
}

PredictionCropModel::PredictionCropModel() : EdgePercentModel(QStringLiteral("PredictionCropModel"), QString())
{
}

PredictionRotationFilterModel::PredictionRotationFilterModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameNamed(QStringLiteral("PredictionRotationFilterModel"), &outer);
    nodestyle::addLabel(f, QStringLiteral("Degree"), QStringLiteral("color: #E0E0E0;"));
    angle = new QDoubleSpinBox;
    // The spin box clamps and rounds whatever load() sets: a stored 60 becomes 45, and 12.346
    // becomes 12.35. A later save writes the adjusted value.
    angle->setRange(0.0, 45.0);
    angle->setSingleStep(0.1);
    angle->setDecimals(2);
    angle->setValue(0.0);
    angle->setFont(nodestyle::font(7, 57));
    angle->setStyleSheet(nodestyle::kSpinBox);
    f->addWidget(angle);
    f->addSpacing(5);
    addGenerateOutput(f);
    setWidget(outer);
}

void PredictionRotationFilterModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("angle"), angle->value());
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

void PredictionRotationFilterModel::load(const QJsonObject& o)
{
    angle->setValue(o.value(QStringLiteral("angle")).toDouble(0.0));
    loadGenerateOutput(o);
}

StringFilterModel::StringFilterModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = nodestyle::buildFrame(&outer, QStringLiteral("StringFilterModel"),
                                           QStringLiteral("#StringFilterModel { background-color: transparent; }"));
    f->setContentsMargins(8, 8, 8, 8);
    f->setSpacing(6);
    nodestyle::addLabel(f, QStringLiteral("Filter Strings"));
    auto* area = new QScrollArea;
    area->setFixedSize(212, 120);
    area->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea {  background-color: #2B2D31;  border-radius: 4px;  border: none;}QScrollBar:vertical {  "
        "background: #2B2D31;  width: 6px;  margin: 0px;}QScrollBar::handle:vertical {  background: #56585B;  "
        "border-radius: 3px;  min-height: 20px;}QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {  "
        "height: 0px;}"));
    auto* contents = new QWidget;
    contents->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_rows = new QVBoxLayout(contents);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(2);
    // This stretch stays the last item of the layout and pushes the rows to the top. Adding,
    // looking up and clearing rows all count on it, so the number of rows is m_rows->count() - 1.
    m_rows->addStretch();
    area->setWidget(contents);
    f->addWidget(area);

    auto* input = new QWidget;
    input->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* row = new QHBoxLayout(input);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_field = new QLineEdit;
    m_field->setFixedHeight(28);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setFont(nodestyle::font(7, 50));
    m_field->setPlaceholderText(QStringLiteral("Enter string\u2026"));
    m_field->setStyleSheet(QStringLiteral(
        "QLineEdit {  background-color: #56585B;  border-radius: 4px;  color: #E0E0E0;  border: 0px;  padding-left: "
        "8px;  padding-right: 8px;  font-family: Inter;  font-weight: 400;}"));
    row->addWidget(m_field);
    m_add = new QPushButton(QStringLiteral("Add"));
    m_add->setFixedSize(48, 28);
    m_add->setFont(nodestyle::font(7, 57));
    m_add->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: #3A3D42;  color: #E0E0E0;  border-radius: 4px;  border: none;  padding: "
        "0px 10px;  font-family: Inter;  font-weight: 500;}QPushButton:hover {  background-color: "
        "#4A4D52;}QPushButton:pressed {  background-color: #2A2D32;}"));
    row->addWidget(m_add);
    f->addWidget(input);
    setWidget(outer);
    // The button and the Return key share one slot, so both trim the text and refuse blank input.
    connect(m_add, &QPushButton::clicked, this, &StringFilterModel::addFromField);
    connect(m_field, &QLineEdit::returnPressed, this, &StringFilterModel::addFromField);
}

void StringFilterModel::addFromField()
{
    // Input of spaces alone adds nothing and stays in the field; the field is cleared just after a
    // successful add. A string that is already listed is added again.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    addFilterString(text);
    m_field->clear();
}

// Adds one row and one string, which keeps row i and m_strings[i] together. load() comes here
// directly, so stored strings are neither trimmed nor dropped when empty.
void StringFilterModel::addFilterString(const QString& text)
{
    auto* row = new QWidget;
    row->setStyleSheet(QStringLiteral("background-color: transparent;"));
    row->setFixedHeight(24);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    auto* label = new QLabel(text);
    label->setFont(nodestyle::font(7, 50));
    label->setStyleSheet(QStringLiteral("QLabel {  background-color: transparent;  color: #E0E0E0;  padding-left: 4px;}"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setToolTip(oxel_gui::plainToolTip(text));
    l->addWidget(label);
    auto* remove = new QPushButton(QStringLiteral("\u00D7"));
    remove->setFixedSize(20, 20);
    remove->setFont(nodestyle::font(9, 50));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: transparent;  color: #BDBDBD;  border: none;  font-size: 14px;  padding: "
        "0px 4px;}QPushButton:hover {  color: #E05555;}"));
    l->addWidget(remove);
    // Inserts before the stretch: with two rows the layout has 3 items, the new row gets index 2
    // and the stretch moves to 3. The string is appended at index 2 as well.
    m_rows->insertWidget(m_rows->count() - 1, row);
    m_strings << text;
    // Captures the row widget and not its index, because indices shift when a row above is
    // removed.
    connect(remove, &QPushButton::clicked, this, [this, row] { removeRow(row); });
}

void StringFilterModel::removeRow(QWidget* row)
{
    // The index has to be taken before removeWidget(), after which the row is no longer found. It
    // is -1 for a row that has already left the layout, and then nothing is removed twice.
    const int i = m_rows->indexOf(row);
    if (i < 0)
        return;
    m_rows->removeWidget(row);
    // The call comes from a button inside this row, so deleting the row at once would destroy the
    // sender while its signal is still running. Hiding it makes it vanish now, and deleteLater()
    // frees it from the event loop.
    row->hide();
    row->deleteLater();
    // Later strings move up by one just as the rows did, so the indices match again.
    if (i < m_strings.size())
        m_strings.removeAt(i);
}

QPushButton* StringFilterModel::removeButton(int row) const
{
    // The last layout item is the stretch and has no button: with two rows, 0 and 1 are valid and
    // 2 gives null.
    if (row < 0 || row >= m_rows->count() - 1)
        return nullptr;
    QWidget* w = m_rows->itemAt(row)->widget();
    return w ? w->findChild<QPushButton*>() : nullptr;
}

void StringFilterModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("strings"), QJsonArray::fromStringList(m_strings));
}

void StringFilterModel::load(const QJsonObject& o)
{
    // Stops at one item so that the stretch survives for the rows added below.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller, while the widget in it is a
        // separate object; both have to be released.
        delete item;
    }
    // Cleared together with the rows, since addFilterString() appends to both. A document without
    // "strings" leaves the filter empty.
    m_strings.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("strings")).toArray())
        addFilterString(v.toString());
}

OcrReadoutModel::OcrReadoutModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameNamed(QStringLiteral("OcrReadoutModel"), &outer);
    auto* row = new QHBoxLayout;
    row->addWidget(nodestyle::addLabel(nullptr, QStringLiteral("Line Number")));
    row->addStretch();
    all = nodestyle::makeCheckBox(QStringLiteral("All"), QString(), 8);
    merge = nodestyle::makeCheckBox(QStringLiteral("Merge"), QString(), 8);
    row->addWidget(all);
    row->addWidget(merge);
    f->addLayout(row);
    auto spin = [&](const QString& label) {
        if (!label.isEmpty())
            nodestyle::addLabel(f, label);
        auto* s = new QSpinBox;
        s->setRange(0, 100);
        s->setSingleStep(1);
        s->setFont(nodestyle::font(7, 57));
        s->setStyleSheet(nodestyle::kSpinBox);
        f->addWidget(s);
        return s;
    };
    // The heading row above already carries the label of this box.
    lineNumber = spin(QString());
    charStart = spin(QStringLiteral("Start Character"));
    charEnd = spin(QStringLiteral("End Character"));
    addGenerateOutput(f);
    // Held, not shown: the node offers no control for the direction.
    readingDirection = new QComboBox(outer);
    // The direction is stored by position, from 0 for "Left to right" to 3 for "Bottom to top", so
    // the order of these items must not change.
    readingDirection->addItems({QStringLiteral("Left to right"), QStringLiteral("Top to bottom"),
                                QStringLiteral("Right to left"), QStringLiteral("Bottom to top")});
    readingDirection->setFont(nodestyle::font(7, 57));
    readingDirection->hide();
    setWidget(outer);
    // Connected after the three spin boxes exist, because the slot uses them, and before the box
    // is checked, so that checking it sets them to 0 and disables them.
    connect(all, &QPushButton::toggled, this, &OcrReadoutModel::onAllToggled);
    all->setChecked(true);
}

void OcrReadoutModel::onAllToggled(bool on)
{
    lineNumber->setValue(on ? 0 : 1);
    charStart->setValue(on ? 0 : 1);
    charEnd->setValue(on ? 0 : 10);
    for (QSpinBox* s : {lineNumber, charStart, charEnd})
        s->setEnabled(!on);
}

void OcrReadoutModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("reading-direction"), readingDirection->currentIndex());
    o.insert(QStringLiteral("line-number"), lineNumber->value());
    o.insert(QStringLiteral("char-start"), charStart->value());
    o.insert(QStringLiteral("char-end"), charEnd->value());
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
    // The "Merge" box is stored under "single-mode"; "All" has no key, as load() derives it from
    // line number 0.
    o.insert(QStringLiteral("single-mode"), merge->isChecked());
}

void OcrReadoutModel::load(const QJsonObject& o)
{
    nodestyle::setChoice(readingDirection, intOf(o, "reading-direction"));
    loadGenerateOutput(o);
    if (o.contains(QStringLiteral("single-mode")))
        merge->setChecked(o.value(QStringLiteral("single-mode")).toBool(false));
    const int line = intOf(o, "line-number");
    all->setChecked(line == 0);
    lineNumber->setValue(line);
    charStart->setValue(intOf(o, "char-start"));
    charEnd->setValue(intOf(o, "char-end"));
}

MedianFilterModel::MedianFilterModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameNamed(QStringLiteral("MedianFilterModel"), &outer);
    amount = nodestyle::addSpinBox(f, QStringLiteral("Amount (px)"), 1, 99, 1);
    setWidget(outer);
}

void MedianFilterModel::saveKeys(QJsonObject& o) const
{
    // This node derives from PipelineNodeModel directly and has no output switch, hence no
    // "gallery-save" key.
    o.insert(QStringLiteral("amount"), amount->value());
}

void MedianFilterModel::load(const QJsonObject& o)
{
    amount->setValue(intOf(o, "amount"));
}

CustomNodeModel::CustomNodeModel(const QString& moduleName, const QString& description)
    : m_module(moduleName), m_description(description)
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = nodestyle::buildFrame(&outer, QStringLiteral("CustomNodeModel"),
                                           QStringLiteral("#CustomNodeModel { background-color: transparent; } ")
                                               + nodestyle::kToolTip);
    addGenerateOutput(f);
    // Set once from the constructor's description; load() can change the module name but leaves
    // this tool tip alone.
    outer->setToolTip(descriptionToolTip(description));
    setWidget(outer);
}

void CustomNodeModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("module-name"), m_module);
    o.insert(QStringLiteral("gallery-save"), generatesOutput());
}

void CustomNodeModel::load(const QJsonObject& o)
{
    // The module name also makes up caption(), name() and outputText(), so loading a different one
    // changes all three. Without the key the name given to the constructor stays.
    if (o.contains(QStringLiteral("module-name")))
        m_module = o.value(QStringLiteral("module-name")).toString();
    if (o.contains(QStringLiteral("gallery-save")))
        setGenerateOutput(o.value(QStringLiteral("gallery-save")).toBool(false));
}
