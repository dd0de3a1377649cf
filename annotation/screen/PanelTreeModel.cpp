#include "annotation/screen/PanelTreeModel.h"

#include <limits>

namespace oxel_gui {

namespace panelids {

namespace {
constexpr quintptr kLowSpan = 0xFFFF; // child positions per id "page"
constexpr bool kWideIds = sizeof(quintptr) >= 8;
} // namespace

quintptr componentId(int row)
{
    return (static_cast<quintptr>(row) << 16) + kComponentMark;
}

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

int maxChildRows()
{
    return kWideIds ? std::numeric_limits<int>::max() : static_cast<int>(kLowSpan);
}

} // namespace panelids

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
