/*
 * Serves a table whose rows carry a check flag, a name, a ROI count, an id and a checkable flag.
 * These sit in five parallel lists that addComponent and clear change together; hasRow tests only
 * the name list, so its bounds check relies on their equal length. data combines the two flags
 * into icon and colours, and the setters change flags without telling the views.
 */
#include "annotation/canvas/ComponentsTableModel.h"

#include <QBrush>
#include <QColor>
#include <QIcon>

namespace oxel_gui {

namespace {
const char* const kCheckedIcon = ":/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg";
const char* const kUncheckedIcon = ":/OxelWidgets/Assets/Icons/Gallery/checkbox_unselected.svg";
} // namespace

ComponentsTableModel::ComponentsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int ComponentsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

int ComponentsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ComponentsTableModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return tr("SET");
    case 1:
        return tr("NAME");
    case 2:
        return tr("# ROIs");
    default:
        return {};
    }
}

QVariant ComponentsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !hasRow(index.row()))
        return {};
    const int r = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return QString();
        if (column == 1)
            return m_names.at(r);
        if (column == 2)
            return QString::number(m_roiCounts[r]);
        return {};
    case Qt::DecorationRole:
        // A row that is not checkable returns no icon at all, whatever its checked flag says.
        if (column == 0 && m_checkable[r])
            return QIcon(QString::fromLatin1(m_checked[r] ? kCheckedIcon : kUncheckedIcon));
        return {};
    case Qt::TextAlignmentRole:
        if (column == 2)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        // The highlight needs both flags, so a checked row that is not checkable keeps the plain
        // background.
        return QBrush(m_checkable[r] && m_checked[r] ? QColor(30, 49, 63) : QColor(34, 37, 41));
    case Qt::ForegroundRole:
        return QBrush(m_checkable[r] ? QColor(200, 200, 200) : QColor(122, 122, 122));
    default:
        return {};
    }
}

void ComponentsTableModel::addComponent(QString name, int roiCount, bool checked, bool checkable,
                                        int id)
{
    const int row = m_names.size();
    beginInsertRows(QModelIndex(), row, row);
    m_checked.push_back(checked);
    m_names.append(std::move(name));
    m_roiCounts.push_back(roiCount);
    m_ids.push_back(id);
    m_checkable.push_back(checkable);
    endInsertRows();
}

void ComponentsTableModel::clear()
{
    // beginRemoveRows needs a last row no smaller than the first, and an empty table would pass 0
    // and -1.
    if (m_names.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_names.size() - 1);
    m_checked.clear();
    m_names.clear();
    m_roiCounts.clear();
    m_ids.clear();
    m_checkable.clear();
    endRemoveRows();
}

bool ComponentsTableModel::isCheckable(int row) const
{
    return hasRow(row) && m_checkable[row];
}

bool ComponentsTableModel::isChecked(int row) const
{
    // Answers the stored flag alone: after setAllChecked(true) it is true even for a row that is
    // not checkable, so a caller to whom that matters must ask isCheckable too.
    return hasRow(row) && m_checked[row];
}

void ComponentsTableModel::setCheckable(int row, bool value)
{
    // The checked flag is left as it is, so a mark hidden by false shows again once the row is
    // made checkable.
    if (hasRow(row))
        m_checkable[row] = value;
}

void ComponentsTableModel::setChecked(int row, bool value)
{
    // A row that is not checkable keeps its flag whichever value is passed, so it cannot be
    // unchecked here either.
    if (hasRow(row) && m_checkable[row])
        m_checked[row] = value;
}

void ComponentsTableModel::setAllChecked(bool value)
{
    for (size_t i = 0; i < m_checked.size(); ++i)
        m_checked[i] = value;
}

int ComponentsTableModel::id(int row) const
{
    return hasRow(row) ? m_ids[row] : 0;
}

} // namespace oxel_gui
