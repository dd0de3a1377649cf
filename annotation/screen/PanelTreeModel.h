#pragma once
#include <QAbstractItemModel>

namespace oxel_gui {

// Item ids of the two panel models. A top-level row r is (r << 16) + 0xFFFF,
// its child row c (r << 16) + c. Children from 65,535 on would run into the
// component mark, so their count beyond that goes into bits 32 and up: the
// id stays (r << 16) + c below the limit and never collides above it.
namespace panelids {
constexpr quintptr kComponentMark = 0xFFFF;
constexpr int kMaxTopRows = 0x10000;
quintptr componentId(int row);
quintptr childId(int parentRow, int row);
bool isComponentId(quintptr id);
int parentRowOf(quintptr id);
// Largest number of children a row can address on this platform.
int maxChildRows();
} // namespace panelids

// Base of the two panel models (ROI LIST and STATES): two levels of rows
// whose item ids follow panelids.
class PanelTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    // Rows after an insertion or removal keep stale ids in persistent
    // indexes: point them at the ids of their new positions.
    void remapPersistentIndexes(int fromTopRow, int topDelta);
};

} // namespace oxel_gui
