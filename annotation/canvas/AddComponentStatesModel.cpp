/*
 * Backs a two-column check-box table in which the check marks are plain flags kept beside the
 * names. Names and flags sit in two parallel lists, one entry each per row, and addState and clear
 * change both between the begin and end row calls so attached views stay in step. Flags are set
 * from outside through setChecked and setAllChecked, and checkedStates reads the result back.
 */
#include "annotation/canvas/AddComponentStatesModel.h"

#include <QIcon>

namespace oxel_gui {

namespace {
const char* const kCheckedIcon = ":/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg";
const char* const kUncheckedIcon = ":/OxelWidgets/Assets/Icons/Gallery/checkbox_unselected.svg";
} // namespace

AddComponentStatesModel::AddComponentStatesModel(QObject* parent) : QAbstractTableModel(parent) {}

int AddComponentStatesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

int AddComponentStatesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant AddComponentStatesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    // Both lists are tested before either is indexed, since neither m_names.at nor m_checked[]
    // accepts a row outside its range.
    const bool inRange = row >= 0 && static_cast<size_t>(row) < m_checked.size() &&
                         row < m_names.size();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return QString();
        if (index.column() == 1 && inRange)
            return m_names.at(row);
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0 && inRange)
            return QIcon(QString::fromLatin1(m_checked[row] ? kCheckedIcon : kUncheckedIcon));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 0)
            return int(Qt::AlignCenter);
        if (index.column() == 1)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

void AddComponentStatesModel::addState(QString name)
{
    const int row = m_names.size();
    // The new row goes at the old size: with 3 names it is row 3, first and last alike.
    beginInsertRows(QModelIndex(), row, row);
    m_names.append(std::move(name));
    m_checked.push_back(true);
    endInsertRows();
}

void AddComponentStatesModel::clear()
{
    // With no rows the last index below would be -1, a range beginRemoveRows does not accept.
    if (m_names.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_names.size() - 1);
    m_names.clear();
    m_checked.clear();
    endRemoveRows();
}

void AddComponentStatesModel::setChecked(int row, bool value)
{
    if (row < 0 || static_cast<size_t>(row) >= m_checked.size())
        return;
    m_checked[row] = value;
}

void AddComponentStatesModel::setAllChecked(bool value)
{
    for (size_t i = 0; i < m_checked.size(); ++i)
        m_checked[i] = value;
}

QStringList AddComponentStatesModel::checkedStates() const
{
    QStringList out;
    // Names come out in the order they were added: A, B, C with flags true, false, true give A, C.
    for (int i = 0; i < m_names.size() && static_cast<size_t>(i) < m_checked.size(); ++i)
        if (m_checked[i])
            out.append(m_names.at(i));
    return out;
}

} // namespace oxel_gui
