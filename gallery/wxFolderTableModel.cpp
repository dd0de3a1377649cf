/*
 * Keeps one row per imageset in five parallel lists and answers the view from them: data() picks
 * the list by column and derives check box and colours from the two flags. The row number is the
 * shared index into the lists and into the picture cache, so adding a row or clearing has to
 * change them together, between the begin and end calls that tell the view. The first paint of a
 * picture asks the store and the disk; later ones are served from the cache.
 */
#include "gallery/wxFolderTableModel.h"

#include "gallery/GalleryStore.h"

#include <QColor>
#include <QFileInfo>
#include <QIcon>

#include <memory>

namespace oxel_gui {

namespace {
// Plain ints, so that the choice between them in data() converts straight into a QVariant.
constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;  // 132
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;        // 129
constexpr int kIconSize = 38;
} // namespace

wxFolderTableModel::wxFolderTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int wxFolderTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children, hence zero.
    return parent.isValid() ? 0 : imagesetNames.size();
}

int wxFolderTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

// The row must be valid; data() checks it before the call. With no first image, no icon file or an
// unreadable one, the picture stays null and the frame resource takes its place.
QPixmap wxFolderTableModel::folderIcon(int row) const
{
    const auto cached = m_iconCache.find(row);
    if (cached != m_iconCache.end())
        return cached->second;
    QPixmap picture;
    const int id = imagesetIds.at(row);
    std::unique_ptr<ImageRecord> first(firstImageOfImageset(id));
    if (first) {
        const QString icon = imagesetIconPath(id);
        if (!icon.isEmpty() && QFileInfo(icon).isFile())
            picture.load(icon);
    }
    if (picture.isNull())
        picture.load(QStringLiteral(":/Icons/Assets/Icons/FolderBorder.png"));
    picture = picture.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // An icon file rewritten later is not noticed here: the entry stays until clear() or
    // addImageset() drops it.
    m_iconCache[row] = picture;
    return picture;
}

QVariant wxFolderTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= imagesetNames.size() || index.column() > 3)
        return QVariant();
    const int row = index.row();
    const bool checkable = checkableFlags.at(row);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 2)
            return imagesetNames.at(row);
        if (index.column() == 3)
            return QString::number(imageCounts.at(row));
        return QString();
    case Qt::DecorationRole:
        if (index.column() == 0 && checkable)
            return QIcon(checkedFlags.at(row) ? QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg")
                                              : QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_unselected.svg"));
        if (index.column() == 1)
            return folderIcon(row);
        return QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == 2 ? kLeft : kCentred;
    case Qt::BackgroundRole:
        // Reads as (checkable && checked) ? ... : ..., so a row whose checked flag is set but
        // which cannot be checked keeps the normal background.
        return checkable && checkedFlags.at(row) ? QColor(30, 49, 63, 255) : QColor(34, 37, 41, 255);
    case Qt::ForegroundRole:
        return checkable ? QColor(200, 200, 200, 255) : QColor(122, 122, 122, 255);
    default:
        return QVariant();
    }
}

QVariant wxFolderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case 0:
        return tr("SET");
    case 1:
        return QString();
    case 2:
        return tr("NAME");
    case 3:
        return tr("IMAGES");
    default:
        return QVariant();
    }
}

bool wxFolderTableModel::addImageset(QString name, int imageCount, bool checked, bool checkable, int imagesetId)
{
    const int row = imagesetNames.size();
    // The new row goes last: with 3 rows present, row is 3 and the announced range is 3 to 3. The
    // view must hear of it before the lists grow.
    beginInsertRows(QModelIndex(), row, row);
    checkedFlags.append(checked);
    imagesetNames.append(name);
    imageCounts.append(imageCount);
    imagesetIds.append(imagesetId);
    checkableFlags.append(checkable);
    m_iconCache.erase(row);
    endInsertRows();
    return true;
}

void wxFolderTableModel::clear()
{
    // An empty model would announce the range 0 to -1, which beginRemoveRows() does not accept.
    if (imagesetNames.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, imagesetNames.size() - 1);
    checkedFlags.clear();
    imagesetNames.clear();
    imageCounts.clear();
    imagesetIds.clear();
    checkableFlags.clear();
    m_iconCache.clear();
    endRemoveRows();
}

bool wxFolderTableModel::isChecked(int row) const
{
    return row >= 0 && row < checkedFlags.size() && checkedFlags.at(row);
}

bool wxFolderTableModel::isCheckable(int row) const
{
    return row >= 0 && row < checkableFlags.size() && checkableFlags.at(row);
}

void wxFolderTableModel::setChecked(int row, bool checked)
{
    // isCheckable() also tests the range, so a bad row number is ignored.
    if (isCheckable(row))
        checkedFlags[row] = checked;
}

void wxFolderTableModel::setCheckable(int row, bool checkable)
{
    if (row >= 0 && row < checkableFlags.size())
        checkableFlags[row] = checkable;
}

void wxFolderTableModel::setAllChecked(bool checked)
{
    for (bool& flag : checkedFlags)
        flag = checked;
}

} // namespace oxel_gui
