#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>
#include <QString>

#include <map>

namespace oxel_gui {

// Check-box table of imagesets for the merge and move dialogs: a check box
// (only on rows that can be checked), the imageset's picture, its name and
// its image count. Rows that cannot be checked are drawn dimmed. The setters
// emit nothing; the view shows the flags at its next repaint.
class wxFolderTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit wxFolderTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool addImageset(QString name, int imageCount, bool checked, bool checkable, int imagesetId);
    void clear();
    bool isChecked(int row) const;
    bool isCheckable(int row) const;
    void setChecked(int row, bool checked);
    void setCheckable(int row, bool checkable);
    void setAllChecked(bool checked);
    int imagesetIdAt(int row) const { return row >= 0 && row < imagesetIds.size() ? imagesetIds.at(row) : 0; }

private:
    QPixmap folderIcon(int row) const;

    QList<bool> checkedFlags;
    QList<QString> imagesetNames;
    QList<int> imageCounts;
    QList<int> imagesetIds;
    QList<bool> checkableFlags;
    // Each row's picture, made at its first paint: the view repaints often.
    mutable std::map<int, QPixmap> m_iconCache;
};

} // namespace oxel_gui
