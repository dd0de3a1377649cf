#pragma once
#include "storage/Records.h"

#include <QAbstractItemModel>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The rows under each component of a panel model, by component key.
template <class Record>
class ChildRows
{
public:
    using List = std::vector<std::unique_ptr<Record>>;

    const List* of(const std::string& componentKey) const
    {
        const auto it = m_rows.find(componentKey);
        return it == m_rows.end() ? nullptr : &it->second;
    }
    List* of(const std::string& componentKey)
    {
        const auto it = m_rows.find(componentKey);
        return it == m_rows.end() ? nullptr : &it->second;
    }
    List& operator[](const std::string& componentKey) { return m_rows[componentKey]; }
    // The record in that row, none outside the list.
    Record* at(const std::string& componentKey, int row) const
    {
        const List* rows = of(componentKey);
        if (!rows || row < 0 || row >= static_cast<int>(rows->size()))
            return nullptr;
        return (*rows)[static_cast<size_t>(row)].get();
    }
    void erase(const std::string& componentKey) { m_rows.erase(componentKey); }
    void clear() { m_rows.clear(); }

private:
    std::map<std::string, List> m_rows;
};

// Base of the two panel models (ROI LIST and STATES): the components of an
// imageset (hide flag not set, ascending id) as top-level rows, with rows of
// their own under each; three columns; item ids as in panelids. It keeps the
// imageset and the component records and answers the tree's structure; the
// models say what their child rows are.
class PanelTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Drops the component in index.row() with its rows (after it left
    // local.db). An index of either panel will do: both list the same
    // components in the same order.
    void removeComponent(const QModelIndex& index);

    int currentImagesetId() const { return m_imageset ? m_imageset->id : 0; }

protected:
    // The number of rows under the component, and whether its row `row`
    // may be addressed.
    virtual int childCount(const RoiGroupRecord& component) const = 0;
    virtual bool isChildListed(const RoiGroupRecord& component, int row) const = 0;
    // Reads the component's rows from local.db and keeps them; may throw.
    virtual void loadChildren(const RoiGroupRecord& component) = 0;
    virtual void forgetChildren(const std::string& componentKey) = 0;
    virtual void forgetAllChildren() = 0;

    // Reads the imageset's visible components and their rows anew; what was
    // read before a failure stays listed.
    void loadComponents();
    RoiGroupRecord* componentAt(int row) const;
    int componentRowOfKey(const std::string& key) const;
    // The component of a child row of this model; none for a component row.
    RoiGroupRecord* componentOfChild(const QModelIndex& index) const;
    template <class Record>
    Record* childAt(const ChildRows<Record>& rows, const QModelIndex& index) const
    {
        const RoiGroupRecord* component = componentOfChild(index);
        return component ? rows.at(component->key, index.row()) : nullptr;
    }

    // Rows after an insertion or removal keep stale ids in persistent
    // indexes: point them at the ids of their new positions.
    void remapPersistentIndexes(int fromTopRow, int topDelta);

    static void printFailure(const char* what);

    std::optional<ImagesetRecord> m_imageset;
    std::vector<std::unique_ptr<RoiGroupRecord>> m_components;
};

} // namespace oxel_gui
