#pragma once
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace oxel_gui {

// The check-box table of state names on the new-annotation-set page:
// column 0 the check mark, column 1 the name.
class AddComponentStatesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AddComponentStatesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a checked row.
    void addState(QString name);
    void clear();
    // The flag setters send no change notification; the owner repaints.
    void setChecked(int row, bool value);
    void setAllChecked(bool value);
    QStringList checkedStates() const;

private:
    std::vector<bool> m_checked;
    QStringList m_names;
};

} // namespace oxel_gui
