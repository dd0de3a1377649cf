/*
 * Feeds a table view with one page of gallery images and carries out what the user does to them:
 * checking, filtering, paging, assigning to a set, duplicating and deleting. Three containers run
 * in parallel, one entry per row: the record, its thumbnail and its lazily computed facts, so rows
 * must be added to and removed from all three together. Appending a row shows a placeholder and
 * queues a decode on a small thread pool; the finished picture returns to the GUI thread and is
 * matched by image key and by a generation number that clear() raises. Checks and selections are
 * kept as image ids rather than rows, so they can cover images on other pages. Store failures in
 * the operations are mostly caught and logged, then reported through return values.
 */
#include "gallery/ImageModel.h"
#include "storage/ImportJournal.h"

#include "core/ThumbnailQueue.h"
#include "gallery/EventPump.h"
#include "gallery/GalleryStore.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/GeometryRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "storage/StoreFaults.h"
#include "storage/RoiRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/PlainToolTip.h"

#include <QCoreApplication>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <iostream>

namespace oxel_gui {

namespace {

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;  // 132
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;        // 129

// Paints the icon into the middle third of a 107 by 72 pixmap: 24 empty pixels above, 24 of icon,
// 24 below.
QPixmap statusPixmap(const QString& svg)
{
    QPixmap pixmap(107, 72);
    // A new QPixmap has undefined contents, so it has to be filled before painting or the bands
    // around the icon would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QIcon(svg).paint(&painter, QRect(0, 24, 107, 24));
    return pixmap;
}

// Appends in call order and ignores an id already present. The search is linear, so filling a list
// of n ids this way takes time in the order of n squared.
void addOnce(QVector<int>& ids, int id)
{
    if (!ids.contains(id))
        ids.append(id);
}

} // namespace

// The status pixmaps are rendered once here and shared by the rows, so painting a cell in data()
// doesn't touch the SVG files. The pool limit of two keeps a freshly loaded page from decoding all
// its pictures at once.
ImageModel::ImageModel(QObject* parent) : QAbstractTableModel(parent)
{
    annotatedPixmap = statusPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/Annotated.svg"));
    notAnnotatedPixmap = statusPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/NotAnnotated.svg"));
    fallbackThumbnail = QPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/importImageFile.svg"));
    m_thumbnailPool.setMaxThreadCount(2);
}

ImageModel::~ImageModel()
{
    // Pool tasks capture this and post their results to it, so they must have ended before the
    // object goes away.
    waitForThumbnails();
}

void ImageModel::waitForThumbnails()
{
    // Blocks the caller until both the running and the still queued decodes are done; clear()
    // differs in that it drops the queued ones and doesn't wait.
    m_thumbnailPool.waitForDone();
}

// The table is flat: Qt asks for the children of a cell by passing a valid parent, and the answer
// must be zero.
int ImageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rowRecords.size());
}

int ImageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The model keeps ownership. The pointer is good until its row is removed, and an out-of-range row
// gives null.
const ImageRecord* ImageModel::recordAt(int row) const
{
    return row >= 0 && row < int(rowRecords.size()) ? rowRecords[size_t(row)].get() : nullptr;
}

QPixmap ImageModel::thumbnailAt(int row) const
{
    return row >= 0 && row < rowThumbnails.size() ? rowThumbnails.at(row) : QPixmap();
}

// Computes the costly facts of a row on first use and keeps them, since a view asks data() again
// on each repaint. The row must be in range. refreshRowFacts() empties the slots when the stored
// ROIs or states have changed, and the returned reference doesn't outlive the slot.
const ImageModel::RowFacts& ImageModel::factsOf(int row) const
{
    std::optional<RowFacts>& slot = rowFacts[size_t(row)];
    if (slot)
        return *slot;
    const ImageRecord& image = *rowRecords[size_t(row)];
    RowFacts facts;
    try {
        // A count that fails is logged, and the other facts are still gathered.
        facts.visibleRois = countVisibleRoisOfImage(image.id);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    QStringList names;
    for (const std::string& name : imageStatesList(image.id))
        names << QString::fromStdString(name);
    // An image without states shows a dash, so its cell doesn't look as if it had failed to load.
    facts.states = names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
    QStringList lines;
    for (const auto& pair : imageGroupStatePairs(image.id))
        lines << QString::fromStdString(pair.first) + QStringLiteral(": ") + QString::fromStdString(pair.second);
    // Names are the user's: a tip that looks like markup would render it.
    facts.statesToolTip = oxel_gui::plainToolTip(lines.join(QLatin1Char('\n')));
    const QDateTime modified = QFileInfo(QString::fromStdString(image.path)).lastModified();
    // The locale is fixed to US English, so month names don't follow the system language. A
    // missing file has no valid modification time and gives an empty date.
    facts.date = modified.isValid() ? QLocale(QStringLiteral("en_US")).toString(modified, QStringLiteral("MMM d,yyyy h:mm:ss"))
                                    : QString();
    slot = facts;
    return *slot;
}

// Besides the usual display roles, two roles on the check column carry state: EditRole tells
// whether the image is checked, UserRole whether it is selected. setData() writes the same two
// roles.
QVariant ImageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rowRecords.size()) || index.column() >= ColumnCount)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    const ImageRecord& image = *rowRecords[size_t(row)];

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case IdColumn:
            // A running number over all pages, not the database id: on page 3 with 20 rows a page,
            // the first row shows (3 - 1) * 20 + 0 + 1 = 41.
            return (m_currentPage - 1) * m_pageSize + row + 1;
        case NameColumn:
            return QStringLiteral("  ") + QString::fromStdString(image.name);
        case DateColumn:
            return factsOf(row).date;
        case StatesColumn:
            return factsOf(row).states;
        case 2:
        case 4:
        case StatusColumn:
        case SetColumn:
            return QString();
        default:
            return QVariant();
        }
    case Qt::EditRole:
        return column == CheckColumn ? QVariant(checkedIds.contains(image.id)) : QVariant();
    case Qt::UserRole:
        return column == CheckColumn ? QVariant(selectedIds.contains(image.id)) : QVariant();
    case Qt::DecorationRole:
        if (column == ImageColumn)
            return rowThumbnails.at(row);
        if (column == StatusColumn)
            return factsOf(row).visibleRois > 0 ? annotatedPixmap : notAnnotatedPixmap;
        if (column == SetColumn) {
            IconRegistry* icons = IconRegistry::instance();
            // The numbers are those assignTypeOf() gives out: 1 for train, 2 for test, and
            // whatever else is drawn as unassigned.
            if (image.assign_type == 1)
                return *icons->trainIcon();
            if (image.assign_type == 2)
                return *icons->testIcon();
            return *icons->unassignedIcon();
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (column == StatesColumn && !factsOf(row).statesToolTip.isEmpty())
            return factsOf(row).statesToolTip;
        return QVariant();
    case Qt::TextAlignmentRole:
        return column == IdColumn || column == ImageColumn ? kCentred : kLeft;
    case Qt::BackgroundRole:
        // Only the row of hoverIndex matters, so the whole row is tinted whichever cell the mouse
        // is over.
        if (hoverIndex.isValid() && row == hoverIndex.row())
            return QColor(45, 48, 53, 255);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ImageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    static const char* const kTitles[ColumnCount] = {"", "ID", "IMAGE", "NAME", "", "STATUS", "SET", "DATE", "STATES", ""};
    switch (role) {
    case Qt::DisplayRole:
        return tr(kTitles[section]);
    case Qt::EditRole:
        // The check box in the first header has three states: 0 for none checked, 1 for all, 2 for
        // some. updateHeaderCheckState() derives them from the checked ids.
        return section == 0 ? QVariant(headerCheckState) : QVariant();
    case Qt::TextAlignmentRole:
        if (section == 0 || section == 1 || section == 9)
            return kCentred;
        if (section == 4)
            return QVariant();
        return kLeft;
    default:
        return QVariant();
    }
}

// Accepts the check column alone, with EditRole for the checked list and UserRole for the selected
// list. The change is stored under the image's id, and the header box is brought up to date after
// it.
bool ImageModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || rowRecords.empty() || index.column() != CheckColumn
        || (role != Qt::EditRole && role != Qt::UserRole))
        return false;
    if (index.row() >= int(rowRecords.size()))
        return true;
    const int id = rowRecords[size_t(index.row())]->id;
    QVector<int>& ids = role == Qt::EditRole ? checkedIds : selectedIds;
    if (value.toBool())
        addOnce(ids, id);
    else
        ids.removeAll(id);
    emit dataChanged(index, index, {role});
    updateHeaderCheckState();
    return true;
}

bool ImageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::EditRole) {
        headerCheckState = value.toInt();
        // Views learn of a new header state through this signal, which goes out even when the
        // value is the one already held.
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    }
    return false;
}

// Takes the same range out of records, thumbnails and facts; leaving one out would shift the
// pictures or facts against their images. Records are destroyed here, so pointers from recordAt()
// to these rows become invalid.
bool ImageModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (rowRecords.empty() || parent.isValid() || count <= 0 || row < 0 || row + count > int(rowRecords.size()))
        return false;
    // Qt wants the last row inclusive: removing 3 rows from row 5 announces 5 to 7. The containers
    // may change only between the begin and end calls.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    rowRecords.erase(rowRecords.begin() + row, rowRecords.begin() + row + count);
    rowThumbnails.remove(row, count);
    rowFacts.erase(rowFacts.begin() + row, rowFacts.begin() + row + count);
    endRemoveRows();
    // A hover row that now lies past the end is forgotten, so later code doesn't announce changes
    // for a row that no longer exists.
    if (hoverIndex.isValid() && hoverIndex.row() >= int(rowRecords.size()))
        hoverIndex = QModelIndex();
    return true;
}

// Takes ownership of the record; null is ignored. The row appears at once with a scaled
// placeholder, and the real thumbnail replaces it when its decode has finished.
void ImageModel::appendImage(ImageRecord* record)
{
    if (!record)
        return;
    const int row = int(rowRecords.size());
    beginInsertRows(QModelIndex(), row, row);
    rowRecords.emplace_back(record);
    rowThumbnails.append(fallbackThumbnail.scaled(kThumbnailSize, kThumbnailSize, Qt::IgnoreAspectRatio,
                                                  Qt::FastTransformation));
    rowFacts.emplace_back();
    endInsertRows();
    // Comes after the insertion is complete because the request reads the record and its paths
    // from the new row.
    requestThumbnail(row);
    // Starts the row unchecked. This also drops the id from checkedIds, so a caller that wants the
    // row checked has to set it after appending; selectedIds is left alone.
    setData(index(row, CheckColumn), false, Qt::EditRole);
}

// Copies what the worker needs out of the record first, since rows belong to the GUI thread and
// may be removed while the decode runs. The key, not the row number, goes along, because row
// numbers shift when rows are removed.
void ImageModel::requestThumbnail(int row)
{
    const std::string key = rowRecords[size_t(row)]->key;
    const QString path = QString::fromStdString(rowRecords[size_t(row)]->th_path);
    if (path.isEmpty())
        return;
    // Remembers which filling of the model asked. If clear() runs before the picture is ready, the
    // numbers differ and the result is dropped.
    const quint64 generation = m_generation;
    // Decoding is the slow part of a page: it runs off the GUI thread, which
    // only swaps the finished pictures in.
    const QString picture = QString::fromStdString(rowRecords[size_t(row)]->path);
    m_thumbnailPool.start([this, generation, key, path, picture] {
        // The worker uses QImage because QPixmap belongs to the GUI thread; the conversion is left
        // to thumbnailLoaded().
        QImage image;
        if (QFileInfo(path).isFile())
            image.load(path);
        if (image.isNull()) {
            // Lost or cut (a full disk, a kill while it was written): made
            // again from its picture, not left blank for good.
            if (QFileInfo(picture).isFile())
                QMetaObject::invokeMethod(
                    this, [this, generation, key] { remakeThumbnail(generation, key); }, Qt::QueuedConnection);
            return;
        }
        // Scaling here too leaves the GUI thread with a small image to convert.
        image = image.scaled(kThumbnailSize, kThumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Queued on this, so the lambda runs in the model's thread, where the rows and the
        // generation can be read without a lock.
        QMetaObject::invokeMethod(
            this, [this, generation, key, image] { thumbnailLoaded(generation, key, image); }, Qt::QueuedConnection);
    });
}

// Runs on the GUI thread. A picture asked for at generation 4 is ignored once clear() has moved on
// to 5; one whose row was removed in the meantime finds no key and is dropped too.
void ImageModel::thumbnailLoaded(quint64 generation, std::string key, QImage image)
{
    if (generation != m_generation)
        return;
    for (int row = 0; row < int(rowRecords.size()); ++row) {
        if (rowRecords[size_t(row)]->key == key) {
            rowThumbnails[row] = QPixmap::fromImage(image);
            const QModelIndex cell = index(row, ImageColumn);
            emit dataChanged(cell, cell, {Qt::DecorationRole});
            return;
        }
    }
}

// Queues a new thumbnail for a picture whose file was missing or unreadable. The key stays in
// m_remaking while the work is pending, so repeated requests don't queue it twice;
// refreshThumbnail() and clear() take it out again.
void ImageModel::remakeThumbnail(quint64 generation, const std::string& key)
{
    // The order matters: a stale request must fail on the generation before its key is inserted,
    // or it would block a later valid request for the same image.
    if (generation != m_generation || !m_remaking.insert(key).second)
        return;
    for (const std::unique_ptr<ImageRecord>& record : rowRecords) {
        if (record->key != key)
            continue;
        std::string imagesetKey;
        try {
            std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(record->imageset_id));
            if (imageset)
                imagesetKey = imageset->key;
        } catch (const std::exception& e) {
            // Failing to read the imageset doesn't stop the remake; it is queued with an empty
            // imageset key.
            std::cout << e.what() << std::endl;
        }
        thumbnailQueue.enqueue(record->path, record->th_path, imagesetKey, key);
        return;
    }
    // No row has this key any more and nothing was queued, so the mark is withdrawn for the next
    // time the image is shown.
    m_remaking.erase(key);
}

// Empties the page but keeps checks, filters and the page number.
void ImageModel::clear()
{
    // Drops decodes that haven't started. Those already running can't be stopped, and raising the
    // generation next makes their results void.
    m_thumbnailPool.clear();
    ++m_generation;
    // A remake that failed (the disk still full) is tried again when the
    // picture is shown next.
    m_remaking.clear();
    if (!rowRecords.empty())
        removeRows(0, int(rowRecords.size()));
    totalImages = 0;
}

// Only empties the cached facts and asks for a repaint. factsOf() then reads the store again for
// the rows a view really asks about, not for the whole page at once.
void ImageModel::refreshRowFacts()
{
    if (rowRecords.empty())
        return;
    for (std::optional<RowFacts>& facts : rowFacts)
        facts.reset();
    emit dataChanged(index(0, StatusColumn), index(int(rowRecords.size()) - 1, StatesColumn),
                     {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
}

void ImageModel::annotateImageAt(const QModelIndex& index)
{
    if (index.isValid() && index.row() < int(rowRecords.size()))
        emit signalAnnotateImage(rowRecords[size_t(index.row())]->id);
}

// An invalid index has row -1, the same as an empty hoverIndex, so moves within one row, or
// outside all rows, end here without a repaint.
void ImageModel::updateMouseEnteredOnItem(QModelIndex index)
{
    if (index.row() == hoverIndex.row())
        return;
    const QModelIndex old = hoverIndex;
    // hoverIndex has to change before the signals go out, since data() compares against it: the
    // old row must already count as left when it is repainted. Column 0 is stored because only the
    // row is used.
    hoverIndex = index.isValid() ? this->index(index.row(), 0) : QModelIndex();
    if (old.isValid() && old.row() < int(rowRecords.size()))
        emit dataChanged(this->index(old.row(), 0), this->index(old.row(), ColumnCount - 1), {Qt::BackgroundRole});
    if (hoverIndex.isValid())
        emit dataChanged(hoverIndex, this->index(hoverIndex.row(), ColumnCount - 1), {Qt::BackgroundRole});
}

void ImageModel::clearMouseEnteredOnItem()
{
    const QModelIndex old = hoverIndex;
    hoverIndex = QModelIndex();
    if (old.isValid() && old.row() < int(rowRecords.size()))
        emit dataChanged(index(old.row(), 0), index(old.row(), ColumnCount - 1), {Qt::BackgroundRole});
}

// ---------------------------------------------------------------------------
// Paging and filters

void ImageModel::setTotalImages(int total)
{
    totalImages = total;
}

// Rounds up: 41 images at 20 a page give (41 + 19) / 20 = 3 pages. An empty gallery still has one
// page, so setPageSize() can divide by the result.
int ImageModel::pageCount() const
{
    if (totalImages > m_pageSize)
        return (totalImages + m_pageSize - 1) / m_pageSize;
    return 1;
}

// Like the other page methods, returns true only when the page number changed. None of them loads
// anything; they just move the number.
bool ImageModel::firstPage()
{
    if (m_currentPage == 1)
        return false;
    m_currentPage = 1;
    return true;
}

bool ImageModel::previousPage()
{
    if (m_currentPage <= 1)
        return false;
    --m_currentPage;
    return true;
}

bool ImageModel::nextPage()
{
    if (m_currentPage >= pageCount())
        return false;
    ++m_currentPage;
    return true;
}

// Compares for equality, so it also brings back a page number left beyond the end after the total
// shrank.
bool ImageModel::lastPage()
{
    if (m_currentPage == pageCount())
        return false;
    m_currentPage = pageCount();
    return true;
}

bool ImageModel::goToPage(int page)
{
    if (page == m_currentPage || page < 1 || page > pageCount())
        return false;
    m_currentPage = page;
    return true;
}

// Scales the page number by the ratio of page counts. With 100 images, going from 20 to 50 a page
// turns 5 pages into 2: page 3 becomes (2 * 3 * 2 + 5) / 10 = 1 and page 5 becomes 25 / 10 = 2.
// Page 1 would come out as 9 / 10 = 0, which is why the result is held at 1 or more.
void ImageModel::setPageSize(int size)
{
    if (size <= 0)
        return;
    // Must be taken before m_pageSize changes, as pageCount() depends on it.
    const int oldPages = pageCount();
    m_pageSize = size;
    const int newPages = pageCount();
    // Nearest page, halves up: keeps the reader near the same images.
    m_currentPage = std::max(1, (2 * m_currentPage * newPages + oldPages) / (2 * oldPages));
}

// Stored in lower case, so a change of case alone is no change. A new text goes back to page 1,
// because the old page may not exist in the new result.
void ImageModel::setSearchText(const QString& text)
{
    const QString lower = text.toLower();
    if (lower != m_searchText) {
        m_searchText = lower;
        m_currentPage = 1;
    }
}

void ImageModel::setSearchByState(bool byState)
{
    if (byState != m_searchByState) {
        m_searchByState = byState;
        m_currentPage = 1;
    }
}

void ImageModel::setAssignTypeFilter(int comboIndex)
{
    // Maps the combo position to a stored type: 0 means no filter, 1 train, 2 test, 3 unassigned.
    // A position outside the table, such as -1 for no choice, also means no filter.
    static const int kTypes[] = {-1, 1, 2, 0};
    m_assignTypeFilter = comboIndex >= 0 && comboIndex < 4 ? kTypes[comboIndex] : -1;
    m_currentPage = 1;
}

// Matches the label without regard to case: 0 stands for all, 1 for annotated, 2 for not
// annotated. Returns false when the filter already has that value, and the page is then kept.
bool ImageModel::setStatusFilter(const QString& text)
{
    const QString lower = text.toLower();
    int value = -1;
    if (lower == QLatin1String("all statuses"))
        value = 0;
    else if (lower == QLatin1String("annotated"))
        value = 1;
    else if (lower == QLatin1String("not annotated"))
        value = 2;
    if (value < 0) {
        m_currentPage = 1;
        return true;
    }
    if (value == m_statusFilter)
        return false;
    m_statusFilter = value;
    m_currentPage = 1;
    return true;
}

// m_searchByState isn't counted, since it only says how the search text is applied and an empty
// text has nothing to apply.
bool ImageModel::isAnyFilterActive() const
{
    return !m_searchText.isEmpty() || m_assignTypeFilter != -1 || m_statusFilter != 0;
}

// Puts the page size back to 20 as well, but leaves the current page number as it is.
void ImageModel::resetFilters()
{
    m_searchText.clear();
    m_searchByState = false;
    m_assignTypeFilter = -1;
    m_statusFilter = 0;
    m_pageSize = 20;
}

// Wraps the text in SQL wildcards to find it anywhere in a value: cat becomes %cat%. An empty text
// gives %%, which matches any text.
std::string ImageModel::searchPattern() const
{
    return (QStringLiteral("%") + m_searchText + QStringLiteral("%")).toStdString();
}

bool ImageModel::setCurrentFolder(wxGalleryFolder* folder)
{
    if (m_currentFolder == folder)
        return false;
    m_currentFolder = folder;
    return true;
}

// ---------------------------------------------------------------------------
// Checks

void ImageModel::clearChecks()
{
    checkedIds.clear();
    selectedIds.clear();
}

void ImageModel::forgetImage(int imageId)
{
    checkedIds.removeAll(imageId);
    selectedIds.removeAll(imageId);
}

// Counts against the total of all pages, not the rows shown: of 40 images, 12 checked give 2 and
// 40 give 1. The empty case is tested first, so an empty gallery reads as none checked and not as
// all checked.
void ImageModel::updateHeaderCheckState()
{
    int state = 2;
    if (checkedIds.isEmpty())
        state = 0;
    else if (checkedIds.size() == totalImages)
        state = 1;
    setHeaderData(0, Qt::Horizontal, state, Qt::EditRole);
}

// Returns the images of all pages that pass the current filters. The caller must delete the
// records, and m_currentFolder must not be null.
std::vector<ImageRecord*> ImageModel::matchingImages() const
{
    return loadImagesPage(m_currentFolder->imagesetId, searchPattern(), m_assignTypeFilter, m_statusFilter, kAllRows,
                          0, m_searchByState);
}

void ImageModel::refreshChecksOfPage(const QVector<int>& roles)
{
    // An empty page has no last row to build an index from.
    if (!rowRecords.empty())
        emit dataChanged(index(0, CheckColumn), index(int(rowRecords.size()) - 1, CheckColumn), roles);
}

// Acts on all images that pass the filters, also those on other pages, and replaces whatever was
// checked before.
void ImageModel::onImagesCheckAllChanged(bool checkAll)
{
    if (!m_currentFolder)
        return;
    selectedIds.clear();
    checkedIds.clear();
    if (checkAll) {
        std::vector<ImageRecord*> images = matchingImages();
        checkedIds.reserve(int(images.size()));
        selectedIds.reserve(int(images.size()));
        EventPump pump;
        const float total = float(images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            // Plain appends, because the search in addOnce() would make a selection of many
            // thousands very slow.
            checkedIds.append(images[i]->id);
            selectedIds.append(images[i]->id);
            delete images[i];
            // Progress as time passes, not per image: 100,000 repaints
            // would cost more than the selection.
            if (i + 1 == images.size() || i % 256 == 0) {
                emit signalDisplayNotificationWithPercentage(QStringLiteral("Selecting images"), QString(),
                                                             float(i + 1) / total, 2);
                pump();
            }
        }
        refreshChecksOfPage({Qt::EditRole, Qt::UserRole});
        emit signalHideNotification();
    } else {
        refreshChecksOfPage({Qt::EditRole, Qt::UserRole});
    }
    setHeaderData(0, Qt::Horizontal, checkAll ? 1 : 0, Qt::EditRole);
    emit onCheckAllImages(checkAll);
}

// Works from the loaded rows alone and needs no store access. Both lists are emptied first, so
// checks on other pages are lost.
void ImageModel::onImagesCheckAllOnCurrentPage(bool checkAll)
{
    checkedIds.clear();
    selectedIds.clear();
    if (checkAll) {
        for (const auto& record : rowRecords) {
            addOnce(checkedIds, record->id);
            addOnce(selectedIds, record->id);
        }
    }
    refreshChecksOfPage({Qt::UserRole, Qt::EditRole});
    setHeaderData(0, Qt::Horizontal, 2, Qt::EditRole);
    emit onCheckAllImages(checkAll);
}

// The two ends are positions counted from 1 in the filtered list, not database ids. They are cut
// to what exists: 45 to 60 in a list of 50 checks the images at 45 to 50. Earlier checks are
// replaced.
void ImageModel::onImagesCheckRangeID(int startID, int endID)
{
    if (!m_currentFolder)
        return;
    checkedIds.clear();
    selectedIds.clear();
    std::vector<ImageRecord*> images = matchingImages();
    const int count = int(images.size());
    const int first = std::max(1, startID);
    const int last = std::min(count, endID);
    // Held at 1 or more so a reversed range can't give a zero or negative divisor.
    const float span = float(std::max(1, endID - startID + 1));
    EventPump pump;
    int added = 0;
    for (int n = first; n <= last; ++n) {
        const int id = images[size_t(n - 1)]->id;
        addOnce(selectedIds, id);
        addOnce(checkedIds, id);
        ++added;
        if (n == last || added % 256 == 1) {
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Selecting images"), QString(),
                                                         float(added) / span, 2);
            pump();
        }
    }
    // Records outside the range were loaded too, so the whole list is freed here and not inside
    // the loop.
    for (ImageRecord* image : images)
        delete image;
    refreshChecksOfPage({Qt::EditRole, Qt::UserRole});
    emit signalHideNotification();
    if (added > 0) {
        setHeaderData(0, Qt::Horizontal, 2, Qt::EditRole);
        emit onRangeSelected();
    }
}

// ---------------------------------------------------------------------------
// Image operations

namespace {
// Exact, case-sensitive match; a name other than these two means unassigned.
int assignTypeOf(const std::string& setName)
{
    if (setName == "test")
        return 2;
    if (setName == "train")
        return 1;
    return 0;
}
} // namespace

// Returns the image's id when a change was tried, even if the store refused it, and -1 when the
// index is unusable or the image is already in the set. assignSet() uses the id to avoid trying
// the same image twice and reads failures from m_assignFailed.
int ImageModel::assignSetAt(const QModelIndex& index, const std::string& setName)
{
    if (!index.isValid() || index.row() >= int(rowRecords.size()))
        return -1;
    ImageRecord* image = rowRecords[size_t(index.row())].get();
    const int type = assignTypeOf(setName);
    if (!image || image->assign_type == type)
        return -1;
    const int was = image->assign_type;
    image->assign_type = type;
    // Stays 0 if updateImage() throws, so an exception and a refused update take the same way back
    // below.
    int stored = 0;
    try {
        stored = updateImage(image);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    // The row shows what the store holds.
    if (stored <= 0) {
        image->assign_type = was;
        m_assignFailed = true;
    }
    const QModelIndex cell = this->index(index.row(), SetColumn);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
    return image->id;
}

// Changes the shown rows first, through their records, so the page repaints. The ids left over are
// then loaded from the store one by one. The list is taken by value because handled ids are struck
// from it.
bool ImageModel::assignSet(const QModelIndexList& selectedRows, QVector<int> ids, const std::string& setName)
{
    m_assignFailed = false;
    for (const QModelIndex& index : selectedRows) {
        const int changed = assignSetAt(index, setName);
        if (changed >= 0)
            ids.removeAll(changed);
    }
    if (rowRecords.empty())
        return !m_assignFailed;
    const int type = assignTypeOf(setName);
    for (int id : ids) {
        try {
            std::unique_ptr<ImageRecord> image(selectImageById(id));
            // Images already in the set are skipped without a write, among them shown rows for
            // which assignSetAt() returned -1. An id no longer in the store is no failure.
            if (image && image->assign_type != type) {
                image->assign_type = type;
                if (updateImage(image.get()) <= 0)
                    m_assignFailed = true;
            }
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
            m_assignFailed = true;
        }
    }
    return !m_assignFailed;
}

// Swaps in a thumbnail file that has been written. It loads on the calling thread, unlike
// requestThumbnail(). With an empty path, the store is asked for the image's thumbnail path.
void ImageModel::refreshThumbnail(const std::string& imageKey, const std::string& path)
{
    // Done before anything can return early, so that a remake can be asked for again whatever
    // happens below.
    m_remaking.erase(imageKey);
    std::string file = path;
    if (file.empty()) {
        try {
            std::unique_ptr<ImageRecord> image(imageByKey(imageKey));
            if (!image)
                return;
            file = image->th_path;
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
            return;
        }
    }
    for (int row = 0; row < int(rowRecords.size()); ++row) {
        if (rowRecords[size_t(row)]->key != imageKey)
            continue;
        const QString filePath = QString::fromStdString(file);
        if (QFileInfo(filePath).isFile()) {
            const QImage image(filePath);
            // A file that can't be read leaves the picture already shown in place.
            if (!image.isNull())
                rowThumbnails[row] = QPixmap::fromImage(image).scaled(kThumbnailSize, kThumbnailSize,
                                                                      Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        const QModelIndex cell = index(row, ImageColumn);
        emit dataChanged(cell, cell, {Qt::DecorationRole});
        return;
    }
}

std::string ImageModel::uniqueDuplicateName(const std::string& name, const std::set<std::string>& names)
{
    // A name whose only dot is its first character has no extension.
    const size_t dot = name.find_last_of('.');
    // So cat.png becomes cat(1).png, or cat(2).png if that is taken, and a.tar.gz becomes
    // a.tar(1).gz. A name like .hidden becomes .hidden(1), since cutting at its dot would leave an
    // empty stem.
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        const std::string candidate = stem + "(" + std::to_string(n) + ")" + extension;
        if (!names.count(candidate))
            return candidate;
    }
}

namespace {

// The ROIs of source on copy, each with its geometry and state link, as one
// unit; false (nothing kept) when a row could not be written.
bool copyRois(const ImageRecord& source, const ImageRecord& copy)
{
    // Groups and states are found again by name in the copy's imageset, not carried over by id. An
    // ROI whose group has no counterpart there is left out, which doesn't count as a failure; a
    // failed write throws and so gives up the whole set.
    try {
        LocalTransaction transaction;
        for (RoiRecord* raw : selectRoisOfImage(source.id)) {
            std::unique_ptr<RoiRecord> roi(raw);
            std::unique_ptr<RoiGroupRecord> group(selectRoiGroupById(roi->roi_group_id));
            if (!group)
                continue;
            std::unique_ptr<RoiGroupRecord> target(roiGroupByImagesetAndName(group->name, copy.imageset_id));
            if (!target)
                continue;
            std::unique_ptr<RoiRecord> made(addRoi(roi->name, copy.id, target->id, roi->user_key.empty(), false, false));
            if (!made)
                throw std::runtime_error("the ROI could not be copied");
            std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(roi->id));
            if (geometry && !insertGeometry(made->id, geometry->type, geometry->wkt))
                throw std::runtime_error("the geometry could not be copied");
            std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
            if (!link)
                continue;
            std::unique_ptr<StateRecord> state(selectStateById(link->state_id));
            // The state must belong to the ROI's own group, because its name is looked up next
            // within the matching target group. If it doesn't, the ROI is kept without a state.
            if (!state || state->group_id != group->id)
                continue;
            std::unique_ptr<StateRecord> targetState(stateByNameAndGroup(state->name, target->id));
            if (targetState && !insertRoiState(made->id, targetState->id))
                throw std::runtime_error("the state link could not be copied");
        }
        // Reached only when no write failed; an exception leaves the block before this point.
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
}

} // namespace

// Copies each image under a new name together with its ROIs, and returns true only if all ids were
// copied. Otherwise failure, if given, gets a text with the count and the first cause. Checks are
// cleared and the signal is sent even after a partial result.
bool ImageModel::duplicateImages(QVector<int> ids, QString* failure)
{
    if (ids.isEmpty())
        return false;
    std::unique_ptr<ImageRecord> first;
    try {
        first.reset(selectImageById(ids.first()));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!first)
        return false;
    // Names already taken in the imageset of the first image. The later sources are checked
    // against this one set, so the ids are expected to come from the same imageset.
    std::set<std::string> names;
    for (ImageRecord* image : selectImagesOfImageset(first->imageset_id)) {
        names.insert(image->name);
        delete image;
    }
    // Each copy is noted before its folder is made: a crash takes back the
    // copies, none stays without its annotations.
    ImportJournal journal;
    const NotedImageAdditions noted(journal);
    EventPump pump;
    int made = 0;
    QString cause; // of the first image not copied
    // Keeps the first reason only, so later follow-on errors don't hide what started the trouble.
    const auto notCopied = [&cause](const QString& why) {
        if (cause.isEmpty())
            cause = why;
    };
    for (int done = 0; done < ids.size(); ++done) {
        std::unique_ptr<ImageRecord> source;
        try {
            source.reset(selectImageById(ids.at(done)));
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        bool stop = false;
        // A source that can't be loaded is passed over but not counted in made, so the call still
        // reports a partial result.
        if (source) {
            const std::string name = uniqueDuplicateName(source->name, names);
            // Two sources of one name get two copy names.
            names.insert(name);
            IntakeError why;
            // Made anew for each image before its writes. When it reports a store fault, its
            // reason goes before the more general text and ends the run.
            const StoreFaultWatch faults;
            std::unique_ptr<ImageRecord> copy(addImageToImageset(name, source->path, source->imageset_id, 1, &why));
            if (!copy) {
                notCopied(faults.failed() ? QString::fromStdString(faults.reason()) : why.text());
                // The next copies would meet the same full disk or missing folder.
                stop = why.stopsImport() || faults.failed();
            } else if (!copyRois(*source, *copy)) {
                deleteImageCascade(copy.get());  // no copy without its annotations
                notCopied(faults.failed() ? QString::fromStdString(faults.reason())
                                          : QStringLiteral("The annotations of \"%1\" could not be copied.")
                                                .arg(QString::fromStdString(source->name)));
                // Without a store fault the trouble lies with this one image, so the next ones are
                // still tried.
                stop = faults.failed();
            } else {
                ++made;
            }
        }
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Duplicating images"), QString(),
                                                     float(done + 1) / float(ids.size()), 2);
        pump();
        if (stop)
            break;
    }
    // Closes the journal after the last copy, also when the loop was stopped early.
    journal.finish();
    clearChecks();
    setHeaderData(0, Qt::Horizontal, 0, Qt::EditRole);
    if (m_currentFolder)
        m_currentFolder->updateImageCount();
    emit imageDuplicated();
    if (made == ids.size())
        return true;
    if (failure)
        *failure = partialResultText(made, ids.size(), QStringLiteral("image"), QStringLiteral("duplicated"), cause);
    return false;
}

bool ImageModel::deleteImages(QVector<int> ids, QString* failure)
{
    if (ids.isEmpty())
        return false;
    // Rows read and deleted beside the GUI thread, which shows how far it
    // got; all rows go in one transaction under one note: a crash leaves all
    // of them or none, and their files go once the rows are gone.
    std::atomic<int> read{0};
    // Both values are atomic because the worker writes them while the progress callback reads the
    // count on the other thread.
    std::atomic<bool> deleted{false};
    QString why; // the worker's until it has ended
    // The lambdas hold references to locals of this method, so this call must not return before
    // the worker has ended.
    runBesideGuiThread(
        [&] {
            std::vector<ImageRecord> images;
            for (int id : ids) {
                try {
                    std::unique_ptr<ImageRecord> image(selectImageById(id));
                    if (image)
                        images.push_back(*image);
                } catch (const std::exception& e) {
                    std::cout << e.what() << std::endl;
                }
                // Counts ids that were missing or failed to load as well, so the progress doesn't
                // get stuck short of the end.
                ++read;
            }
            // Finding nothing to delete counts as success, since the images are already gone.
            // Otherwise the number deleted must equal the number found.
            deleted = images.empty() || deleteImagesCascade(images, &why) == int(images.size());
        },
        [&] {
            // Reading fills the bar to 0.9 at most, and the rest stands for the deletion itself:
            // 50 of 100 ids read show 0.45.
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Deleting images"), QString(),
                                                         0.9f * float(read) / float(ids.size()), 2);
        });
    emit signalDisplayNotificationWithPercentage(QStringLiteral("Deleting images"), QString(), 1.0f, 2);
    // Done whether or not the deletion worked, so no id of a deleted image stays checked.
    clearChecks();
    setHeaderData(0, Qt::Horizontal, 0, Qt::EditRole);
    if (m_currentFolder)
        m_currentFolder->updateImageCount();
    emit imageDeleted();
    if (!deleted && failure)
        *failure = why;
    return deleted;
}

} // namespace oxel_gui
