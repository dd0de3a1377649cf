#pragma once
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace oxel_gui {

// Check-box table of annotation sets or states with their ROI counts:
// column 0 the check mark, 1 the name, 2 the count, 3 empty. A row that is
// not checkable is dimmed and has no check box.
class ComponentsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ComponentsTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void addComponent(QString name, int roiCount, bool checked, bool checkable, int id);
    void clear();
    bool isCheckable(int row) const;
    bool isChecked(int row) const;
    // The setters send no change notification; the owner repaints its view.
    void setCheckable(int row, bool value);
    // Only a checkable row takes the flag.
    void setChecked(int row, bool value);
    // Every row, checkable or not.
    void setAllChecked(bool value);
    // Row id of the set or state in local.db; 0 beyond the last row.
    int id(int row) const;

private:
    bool hasRow(int row) const { return row >= 0 && row < m_names.size(); }

    std::vector<bool> m_checked;
    QStringList m_names;
    std::vector<int> m_roiCounts;
    std::vector<int> m_ids;
    std::vector<bool> m_checkable;
};

} // namespace oxel_gui
