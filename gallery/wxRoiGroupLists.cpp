/*
 * Builds the check-box lists for components, ROIs and states, and the rows they are made of. A
 * list adds each row to a vector and to a vertical layout that ends in a stretch; queries read the
 * check boxes through the vector, so no second copy of the state is kept. A click travels from the
 * box to the row's selectionChanged and on to the list's anyCheckboxSelected. Checks set in code
 * do not take that path, because the rows listen to clicked, which setChecked() does not emit.
 */
#include "gallery/wxRoiGroupLists.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace oxel_gui {

namespace {

const char* const kWhite = "color:rgb(255, 255, 255);";

QFont rowFont()
{
    QFont font(QStringLiteral("Inter"), 9, QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kWhite));
    label->setFont(rowFont());
    return label;
}

wxCheckBox* rowCheckBox(QWidget* parent)
{
    auto* box = new wxCheckBox(parent, QString());
    box->setIconSize(QSize(38, 38));
    return box;
}

// Loads the fonts as well, so each row calls this before it creates its labels, which ask for
// Inter.
QHBoxLayout* rowLayout(QWidget* row)
{
    loadInterFonts();
    row->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 28, 0);
    return layout;
}

// The closing stretch keeps the rows at the top, and insertRow() counts on it being the last item.
// WA_StyledBackground is needed for a QWidget subclass to paint its style sheet background.
QVBoxLayout* listLayout(QWidget* list)
{
    list->setBackgroundRole(QPalette::Base);
    list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    list->setAttribute(Qt::WA_StyledBackground, true);
    list->setStyleSheet(QStringLiteral("background-color: rgb(34, 37, 41);"));
    auto* layout = new QVBoxLayout(list);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    return layout;
}

// The text "12" gives 12; a text that is no integer gives 0, and its row sorts as 0.
int numberOf(const QLabel* label)
{
    bool ok = false;
    const int n = label->text().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// --- rows

wxRoiGroupExtractItem::wxRoiGroupExtractItem(QWidget* parent) : QWidget(parent)
{
    // The header row leaves m_check, m_name and m_number null, which is why the accessors below
    // test them. In the other rows m_selectAll and m_sort stay null instead.
    m_layout = rowLayout(this);
    IconRegistry* icons = IconRegistry::instance();
    m_selectAll = rowCheckBox(this);
    auto* group = rowLabel(QStringLiteral("Group Name"), this);
    auto* number = rowLabel(QStringLiteral("Number"), this);
    m_sort = new wxCheckBox(this, QString());
    m_sort->setIcon(*icons->chevronDownIcon());
    m_sort->setStyleSheet(QString::fromLatin1(kWhite));
    m_sort->setFont(rowFont());
    m_layout->addWidget(m_selectAll);
    m_layout->addWidget(group);
    m_layout->addStretch();
    m_layout->addWidget(number);
    m_layout->addWidget(m_sort);
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] { emit selectAll(m_selectAll->isChecked()); });
    connect(m_sort, &QAbstractButton::clicked, this, [this] {
        m_sort->setIcon(*IconRegistry::instance()->chevronDownIcon());
        emit sort(m_sort->isChecked());
    });
}

wxRoiGroupExtractItem::wxRoiGroupExtractItem(QString name, int id, int number, QWidget* parent)
    : QWidget(parent), m_id(id)
{
    buildRow(name, QString::number(number), true);
}

wxRoiGroupExtractItem::wxRoiGroupExtractItem(QString name, int number, QWidget* parent) : QWidget(parent)
{
    buildRow(name, QString::number(number), false);
}

wxRoiGroupExtractItem::wxRoiGroupExtractItem(QString name, int id, QString text, QWidget* parent)
    : QWidget(parent), m_id(id)
{
    buildRow(name, text, true);
}

// deselectsHeader is true for rows built with an id: a click then emits selectAll(false) before
// selectionChanged, so that a header box can be cleared. Rows without an id emit selectionChanged
// alone.
void wxRoiGroupExtractItem::buildRow(const QString& name, const QString& number, bool deselectsHeader)
{
    m_layout = rowLayout(this);
    m_check = rowCheckBox(this);
    m_name = rowLabel(name, this);
    m_number = rowLabel(number, this);
    m_layout->addWidget(m_check);
    m_layout->addWidget(m_name);
    m_layout->addStretch();
    m_layout->addWidget(m_number);
    connect(m_check, &QAbstractButton::clicked, this, [this, deselectsHeader] {
        if (deselectsHeader)
            emit selectAll(false);
        emit selectionChanged();
    });
}

bool wxRoiGroupExtractItem::isChecked() const
{
    return m_check && m_check->isChecked();
}

void wxRoiGroupExtractItem::setChecked(bool checked)
{
    if (m_check)
        m_check->setChecked(checked);
}

QString wxRoiGroupExtractItem::itemName() const
{
    return m_name ? m_name->text() : QString();
}

int wxRoiGroupExtractItem::itemNumber() const
{
    return m_number ? numberOf(m_number) : 0;
}

void wxRoiGroupExtractItem::setNumberHidden(bool hidden)
{
    if (m_number)
        m_number->setHidden(hidden);
}

void wxRoiGroupExtractItem::setSelectAllChecked(bool checked)
{
    if (m_selectAll)
        m_selectAll->setChecked(checked);
}

wxRoiGroupExportItem::wxRoiGroupExportItem(QString name, int count, QWidget* parent) : QWidget(parent)
{
    m_layout = rowLayout(this);
    m_check = rowCheckBox(this);
    m_name = rowLabel(name, this);
    m_number = rowLabel(QString::number(count), this);
    m_layout->addWidget(m_check);
    m_layout->addWidget(m_name);
    m_layout->addStretch();
    m_layout->addWidget(m_number);
    connect(m_check, &QAbstractButton::clicked, this, &wxRoiGroupExportItem::selectionChanged);
}

bool wxRoiGroupExportItem::isChecked() const
{
    return m_check->isChecked();
}

void wxRoiGroupExportItem::setChecked(bool checked)
{
    m_check->setChecked(checked);
}

QString wxRoiGroupExportItem::itemName() const
{
    return m_name->text();
}

int wxRoiGroupExportItem::itemNumber() const
{
    return numberOf(m_number);
}

void wxRoiGroupExportItem::setNumberHidden(bool hidden)
{
    m_number->setHidden(hidden);
}

// --- what the lists share

template <class Row>
bool RowList<Row>::isAnyItemChecked() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row* r) { return r->isChecked(); });
}

// The list emits nothing here, so a caller that relies on anyCheckboxSelected has to update its
// own state.
template <class Row>
void RowList<Row>::setAllItemsChecked(bool checked)
{
    for (Row* r : m_rows)
        r->setChecked(checked);
}

template <class Row>
std::string RowList<Row>::checkedNames() const
{
    std::string names;
    for (const Row* r : m_rows)
        if (r->isChecked())
            names += r->itemName().toStdString() + "|";
    return names;
}

// count() - 1 is the index of the stretch, so the row lands just above it: with three rows the
// count is 4 and the new row goes to index 3.
template <class Row>
void RowList<Row>::insertRow(QVBoxLayout* layout, Row* row)
{
    m_rows.append(row);
    layout->insertWidget(layout->count() - 1, row);
}

// Deletes the rows at once, so pointers taken from items() become invalid, and it must not run
// from a row's own signal. The stretch stays, ready for insertRow().
template <class Row>
void RowList<Row>::clearRows(QVBoxLayout* layout)
{
    for (Row* r : m_rows) {
        layout->removeWidget(r);
        delete r;
    }
    m_rows.clear();
}

// The member bodies are in this source file, so other files can link only the row types
// instantiated here; a new row type needs its own line.
template class RowList<wxRoiGroupExtractItem>;
template class RowList<wxRoiGroupExportItem>;

// --- lists

wxRoiGroupExtractList::wxRoiGroupExtractList(QWidget* parent) : QWidget(parent)
{
    m_layout = listLayout(this);
}

void wxRoiGroupExtractList::append(wxRoiGroupExtractItem* row)
{
    insertRow(m_layout, row);
}

// Rows added this way have no id and report -1, so checkedIds() gives -1 for each checked one and
// checkStates() holds a single entry for all of them.
void wxRoiGroupExtractList::addItem(QString name, int number)
{
    auto* row = new wxRoiGroupExtractItem(name, number, this);
    connect(row, &wxRoiGroupExtractItem::selectionChanged, this,
            [this] { emit anyCheckboxSelected(isAnyItemChecked()); });
    append(row);
}

void wxRoiGroupExtractList::addItem(QString name, int id, int number, bool hideNumber)
{
    auto* row = new wxRoiGroupExtractItem(name, id, number, this);
    row->setNumberHidden(hideNumber);
    connect(row, &wxRoiGroupExtractItem::selectionChanged, this,
            [this] { emit anyCheckboxSelected(isAnyItemChecked()); });
    append(row);
}

// The initial check emits no list signal. A click reports the row itself first and the list's
// overall state second.
void wxRoiGroupExtractList::addItem(QString name, int id, QString text, bool checked)
{
    auto* row = new wxRoiGroupExtractItem(name, id, text, this);
    row->setChecked(checked);
    connect(row, &wxRoiGroupExtractItem::selectionChanged, this, [this, row] {
        emit roiSelected(row->itemId(), row->isChecked());
        emit anyCheckboxSelected(isAnyItemChecked());
    });
    append(row);
}

void wxRoiGroupExtractList::clearItems()
{
    clearRows(m_layout);
}

std::vector<int> wxRoiGroupExtractList::checkedIds() const
{
    std::vector<int> ids;
    for (const wxRoiGroupExtractItem* r : m_rows)
        if (r->isChecked())
            ids.push_back(r->itemId());
    return ids;
}

std::map<int, bool> wxRoiGroupExtractList::checkStates() const
{
    std::map<int, bool> states;
    for (const wxRoiGroupExtractItem* r : m_rows)
        states.emplace(r->itemId(), r->isChecked());
    return states;
}

// Sorts the vector, then rebuilds the layout from it. For numbers 5, 1, 9 and true the vector
// becomes 1, 5, 9, which shows 9 at the top and 1 at the bottom; checkedIds() and checkedNames()
// follow the vector. Rows with equal numbers may change places, as std::sort is not stable.
void wxRoiGroupExtractList::sortItems(bool sortAscending)
{
    std::sort(m_rows.begin(), m_rows.end(), [sortAscending](const wxRoiGroupExtractItem* a, const wxRoiGroupExtractItem* b) {
        return sortAscending ? a->itemNumber() < b->itemNumber() : a->itemNumber() > b->itemNumber();
    });
    // The rows only leave the layout; they stay children of the list, and the stretch keeps its
    // place at the end.
    for (wxRoiGroupExtractItem* r : m_rows)
        m_layout->removeWidget(r);
    // Each row goes to the top, so the display reads in reverse of the vector.
    for (wxRoiGroupExtractItem* r : m_rows)
        m_layout->insertWidget(0, r);
}

wxRoiGroupExportList::wxRoiGroupExportList(QWidget* parent) : QWidget(parent)
{
    m_layout = listLayout(this);
}

void wxRoiGroupExportList::addItem(QString name, int count)
{
    auto* row = new wxRoiGroupExportItem(name, count, this);
    row->setEnabled(count != 0);
    connect(row, &wxRoiGroupExportItem::selectionChanged, this,
            [this] { emit anyCheckboxSelected(isAnyItemChecked()); });
    insertRow(m_layout, row);
}

void wxRoiGroupExportList::clearItems()
{
    clearRows(m_layout);
}

wxRoiStateSelectionList::wxRoiStateSelectionList(QWidget* parent) : QWidget(parent)
{
    m_layout = listLayout(this);
}

// Makes the check boxes act like radio buttons: a click clears all rows and then checks the
// clicked one, so a second click on the same row leaves it checked. setChecked() does not emit
// clicked, so the handler does not trigger itself.
void wxRoiStateSelectionList::addItem(QString text, int stateId)
{
    auto* row = new wxRoiGroupExtractItem(text, stateId, 0, this);
    row->setNumberHidden(true);
    connect(row, &wxRoiGroupExtractItem::selectionChanged, this, [this, row] {
        setAllItemsChecked(false);
        row->setChecked(true);
        emit anyCheckboxSelected(isAnyItemChecked());
    });
    insertRow(m_layout, row);
}

void wxRoiStateSelectionList::clearItems()
{
    clearRows(m_layout);
}

int wxRoiStateSelectionList::selectedId() const
{
    for (const wxRoiGroupExtractItem* r : m_rows)
        if (r->isChecked())
            return r->itemId();
    return -1;
}

} // namespace oxel_gui
