#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace oxel_gui {

class wxGalleryFolder;

// The images of the open imageset, one page at a time, with the checked and
// selected image ids that survive paging.
class ImageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ImageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The tile of the imageset on show, or none. True when it changed.
    wxGalleryFolder* currentFolder() const { return m_currentFolder; }
    bool setCurrentFolder(wxGalleryFolder* folder);

    QVector<int> checkedImageIds() const { return checkedIds; }
    int checkedCount() const { return checkedIds.size(); }
    int selectedCount() const { return selectedIds.size(); }
    // Empties both sets without signals.
    void clearChecks();

private:
    QVector<int> checkedIds;
    QVector<int> selectedIds;
    QPointer<wxGalleryFolder> m_currentFolder;
};

} // namespace oxel_gui
