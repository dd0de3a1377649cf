/*
 * Answers a tree view's structural questions for two levels, components and the rows under them.
 * Indexes carry no pointers: each id encodes the top-level row, so a parent is found by arithmetic
 * and a lookup in m_components, while the subclass supplies the child rows. Because ids depend on
 * positions, removing a component makes the ids below later ones stale, and persistent indexes are
 * then rebuilt.
 */
#include "annotation/screen/PanelTreeModel.h"

#include "storage/RoiGroupRows.h"
#include "storage/RowAccess.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>

namespace oxel_gui {

namespace panelids {

namespace {
// One less than 0x10000, so the low half of a child id runs from 0 to 0xFFFE and never equals the
// component mark.
constexpr quintptr kLowSpan = 0xFFFF; // child positions per id "page"
constexpr bool kWideIds = sizeof(quintptr) >= 8;
} // namespace

quintptr componentId(int row)
{
    return (static_cast<quintptr>(row) << 16) + kComponentMark;
}

// Child 70000 of component 2 gets low 4465 and page 1, so its id is (1 << 32) + (2 << 16) + 4465;
// without the page it would share the id of child 4465.
quintptr childId(int parentRow, int row)
{
    const quintptr position = static_cast<quintptr>(row);
    const quintptr low = position % kLowSpan;
    quintptr id = (static_cast<quintptr>(parentRow) << 16) + low;
    if constexpr (kWideIds) {
        const quintptr page = position / kLowSpan;
        id |= page << 32;
    }
    return id;
}

bool isComponentId(quintptr id)
{
    return (id & 0xFFFF) == kComponentMark;
}

int parentRowOf(quintptr id)
{
    return static_cast<int>((id >> 16) & 0xFFFF);
}

// Without 64-bit ids there is no page, so only positions 0 to 65,534 have ids of their own.
int maxChildRows()
{
    return kWideIds ? std::numeric_limits<int>::max() : static_cast<int>(kLowSpan);
}

} // namespace panelids

void PanelTreeModel::printFailure(const char* what)
{
    std::cout << ((what && *what) ? what : "Unknown exception") << std::endl;
}

RoiGroupRecord* PanelTreeModel::componentAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_components.size()))
        return nullptr;
    return m_components[static_cast<size_t>(row)].get();
}

int PanelTreeModel::componentRowOfKey(const std::string& key) const
{
    for (size_t i = 0; i < m_components.size(); ++i)
        if (m_components[i]->key == key)
            return static_cast<int>(i);
    return -1;
}

RoiGroupRecord* PanelTreeModel::componentOfChild(const QModelIndex& index) const
{
    // The id is decoded only for this model's own indexes; another model's id would be misread as
    // a parent row.
    if (!index.isValid() || index.model() != this || panelids::isComponentId(index.internalId()))
        return nullptr;
    return componentAt(panelids::parentRowOf(index.internalId()));
}

QModelIndex PanelTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the range through rowCount and columnCount; isChildListed may still refuse a
    // row that was counted.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return componentAt(row) ? createIndex(row, column, panelids::componentId(row)) : QModelIndex();
    if (!panelids::isComponentId(parent.internalId()))
        return QModelIndex();
    const RoiGroupRecord* component = componentAt(parent.row());
    if (!component || !isChildListed(*component, row))
        return QModelIndex();
    return createIndex(row, column, panelids::childId(parent.row(), row));
}

QModelIndex PanelTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || panelids::isComponentId(index.internalId()))
        return QModelIndex();
    const int r = panelids::parentRowOf(index.internalId());
    if (!componentAt(r))
        return QModelIndex();
    return createIndex(r, 0, panelids::componentId(r));
}

int PanelTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0 || !m_imageset)
        return 0;
    if (!parent.isValid())
        return std::min(static_cast<int>(m_components.size()), panelids::kMaxTopRows);
    if (!panelids::isComponentId(parent.internalId()))
        return 0;
    const RoiGroupRecord* component = componentAt(parent.row());
    return component ? std::min(childCount(*component), panelids::maxChildRows()) : 0;
}

int PanelTreeModel::columnCount(const QModelIndex&) const
{
    return 3;
}

void PanelTreeModel::loadComponents()
{
    // No model signals are emitted here, so the caller has to announce the change to the views.
    m_components.clear();
    forgetAllChildren();
    if (!m_imageset)
        return;
    try {
        for (auto& component : rowaccess::owned(selectRoiGroupsOfImageset(m_imageset->id))) {
            if (component->hide)
                continue;
            loadChildren(*component);
            m_components.push_back(std::move(component));
        }
    } catch (const std::exception& e) {
        // What was read so far stays listed; every listed component has its rows.
        printFailure(e.what());
    }
}

void PanelTreeModel::removeComponent(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    RoiGroupRecord* component = componentAt(row);
    if (!component)
        return;
    const int count = static_cast<int>(m_components.size());
    // The component's own rows go with it.
    beginRemoveRows(QModelIndex(), row, row);
    // Done before the erase, because the key belongs to the record that the erase destroys.
    forgetChildren(component->key);
    m_components.erase(m_components.begin() + row);
    endRemoveRows();
    // Removing the last row, such as row 4 of 5, shifts no other component, so no ids need
    // rebuilding.
    if (row < count - 1)
        remapPersistentIndexes(row + 1, -1);
}

// Qt has already moved the top-level persistent indexes when the removal ended, so their row is
// current and they are only looked up again. Child indexes still hold the old parent row in their
// id: after component 1 is removed, a child of component 3 has r = 3, which is at least fromTopRow
// 2, and is rebuilt under row 2. A negative fromTopRow shifts nothing. Both lists must keep the
// same length and order, as Qt pairs them by position.
void PanelTreeModel::remapPersistentIndexes(int fromTopRow, int topDelta)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList stale = persistentIndexList();
    QModelIndexList fresh;
    fresh.reserve(stale.size());
    for (const QModelIndex& old : stale) {
        if (panelids::isComponentId(old.internalId())) {
            fresh.append(index(old.row(), old.column()));
            continue;
        }
        int r = panelids::parentRowOf(old.internalId());
        if (fromTopRow >= 0 && r >= fromTopRow)
            r += topDelta;
        fresh.append(index(old.row(), old.column(), index(r, 0)));
    }
    changePersistentIndexList(stale, fresh);
    emit layoutChanged();
}

QVariant PanelTreeModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Color");
    case 2:
        return QStringLiteral("Column3");
    default:
        return QVariant();
    }
}

} // namespace oxel_gui
