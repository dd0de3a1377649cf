#pragma once
#include "storage/Records.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QVector>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oxel_gui {

class wxGalleryFolder;

// The images of the open imageset, one page at a time, with the checked and
// selected image ids that survive paging and filtering. Thumbnails are read
// on a thread pool and arrive after the rows; the cells that read the store
// (status, states, date) are read once per row and page load.
class ImageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, IdColumn = 1, ImageColumn = 2, NameColumn = 3, StatusColumn = 5, SetColumn = 6,
                  DateColumn = 7, StatesColumn = 8, ButtonColumn = 9, ColumnCount = 10 };
    // Every matching row of a bulk request (one query).
    static constexpr int kAllRows = 214748364;
    static constexpr int kThumbnailSize = 48;

    explicit ImageModel(QObject* parent = nullptr);
    ~ImageModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Rows. The model owns the records it holds.
    void appendImage(ImageRecord* record);
    void clear();
    const ImageRecord* recordAt(int row) const;
    QPixmap thumbnailAt(int row) const;
    void annotateImageAt(const QModelIndex& index);
    // The rows read their status, states and date from the store again (the
    // annotation screen changed them meanwhile); rows, checks and
    // thumbnails stay.
    void refreshRowFacts();
    bool hasHoveredRow() const { return hoverIndex.isValid(); }

    // Paging; the setters never reload (the screen does).
    int pageSize() const { return m_pageSize; }
    int currentPage() const { return m_currentPage; }
    int total() const { return totalImages; }
    void setTotalImages(int total);
    int pageCount() const;
    bool firstPage();
    bool previousPage();
    bool nextPage();
    bool lastPage();
    bool goToPage(int page);
    void setPageSize(int size);

    // Filters.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearchByState() const { return m_searchByState; }
    void setSearchByState(bool byState);
    int assignTypeFilter() const { return m_assignTypeFilter; }
    // From the set combo's index: 0 all, 1 train, 2 test, 3 unassigned.
    void setAssignTypeFilter(int comboIndex);
    int statusFilter() const { return m_statusFilter; }
    // "all statuses", "annotated", "not annotated" (any case); true when the
    // screen should reload.
    bool setStatusFilter(const QString& text);
    bool isAnyFilterActive() const;
    void resetFilters();
    // The LIKE pattern of the search text.
    std::string searchPattern() const;

    // The tile of the imageset on show, or none. True when it changed.
    wxGalleryFolder* currentFolder() const { return m_currentFolder; }
    bool setCurrentFolder(wxGalleryFolder* folder);

    // Checks.
    QVector<int> checkedImageIds() const { return checkedIds; }
    QVector<int> selectedImageIds() const { return selectedIds; }
    int checkedCount() const { return checkedIds.size(); }
    int selectedCount() const { return selectedIds.size(); }
    int headerState() const { return headerCheckState; }
    // Empties both sets without signals.
    void clearChecks();
    // An image gone from the store leaves both sets.
    void forgetImage(int imageId);
    void updateHeaderCheckState();

    // Image operations of the image menu.
    // False when the store took the set of any of them not (the rows keep
    // showing what it holds).
    bool assignSet(const QModelIndexList& selectedRows, QVector<int> ids, const std::string& setName);
    int assignSetAt(const QModelIndex& index, const std::string& setName);
    void refreshThumbnail(const std::string& imageKey, const std::string& path);
    // Copies each image into its own imageset under the first free
    // "stem(n).ext" with its ROIs, geometries and state links. True only when
    // every image was copied: false for an empty list, a first id without a
    // row, or any image not copied, with failure (when given) telling how
    // many were and why the rest were not. It stops at a copy that a full
    // disk or a missing imageset folder refused.
    bool duplicateImages(QVector<int> ids, QString* failure = nullptr);
    // Deletes each image with its ROIs and files (all or none); false for an
    // empty list or a failure, whose cause goes to failure when given.
    bool deleteImages(QVector<int> ids, QString* failure = nullptr);
    // The first "stem(n).ext", n = 1, 2, ..., that is not among the names.
    static std::string uniqueDuplicateName(const std::string& name, const std::set<std::string>& names);

    // Waits for the thumbnails in flight (tests, and before destruction).
    void waitForThumbnails();

signals:
    void signalAnnotateImage(int image_id);
    void imageDeleted();
    void imageDuplicated();
    void onCheckAllImages(bool checkAll);
    void onRangeSelected();
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();

public slots:
    void updateMouseEnteredOnItem(QModelIndex index);
    void clearMouseEnteredOnItem();
    void onImagesCheckAllChanged(bool checkAll);
    void onImagesCheckAllOnCurrentPage(bool checkAll);
    void onImagesCheckRangeID(int startID, int endID);

private:
    // A set the store did not take in the running assignSet.
    bool m_assignFailed = false;
    // What a row shows from the store, read at its first paint.
    struct RowFacts
    {
        int visibleRois = 0;
        QString states;
        QString statesToolTip;
        QString date;
    };
    const RowFacts& factsOf(int row) const;
    void requestThumbnail(int row);
    void thumbnailLoaded(quint64 generation, std::string key, QImage image);
    // A thumbnail that is missing or cannot be read is made again on the
    // thumbnail queue; refreshThumbnail shows it once written.
    void remakeThumbnail(quint64 generation, const std::string& key);
    std::vector<ImageRecord*> matchingImages() const;
    void refreshChecksOfPage(const QVector<int>& roles);

    std::vector<std::unique_ptr<ImageRecord>> rowRecords;
    QVector<QPixmap> rowThumbnails;
    mutable std::vector<std::optional<RowFacts>> rowFacts;
    QVector<int> checkedIds;
    QVector<int> selectedIds;
    QPointer<wxGalleryFolder> m_currentFolder;
    QPixmap annotatedPixmap;
    QPixmap notAnnotatedPixmap;
    QPixmap fallbackThumbnail;
    int m_pageSize = 20;
    int m_currentPage = 1;
    int headerCheckState = 0;
    int totalImages = 0;
    QString m_searchText;
    bool m_searchByState = false;
    int m_assignTypeFilter = -1;
    int m_statusFilter = 0;
    QModelIndex hoverIndex;

    QThreadPool m_thumbnailPool;
    // Bumped by clear(): thumbnails of an earlier page are dropped.
    quint64 m_generation = 0;
    // Image keys whose thumbnails are being made again, each queued once.
    std::set<std::string> m_remaking;
};

} // namespace oxel_gui
