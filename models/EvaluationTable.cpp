/*
 * Lists evaluated images with a thumbnail, their set and a score, and filters them by score and
 * set. The model keeps keys, names, thumbnails and scores in parallel lists indexed by row, while
 * the set is read from the image store on demand. The training type chooses the score list and the
 * column title, so it has to be set before images are added; changing it empties the table. The
 * proxy model reads the score through the display role and the set through the user role, so
 * data() must keep serving both.
 */
#include "models/EvaluationTable.h"

#include "storage/ImageRows.h"
#include "widgets/IconRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOption>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <memory>

namespace oxel_gui {

namespace {

// The image's current row; none when it is gone or the store fails.
std::unique_ptr<ImageRecord> currentImageRow(const std::string& key)
{
    try {
        // imageByKey hands over a raw pointer, which the unique_ptr owns from here on. A database
        // error becomes an empty result because data() calls this while a view paints, where an
        // exception must not travel through Qt.
        return std::unique_ptr<ImageRecord>(imageByKey(key));
    } catch (const SQLite::Exception&) {
        return nullptr;
    }
}

// Translates the stored assign type into the model's own set value, which the proxy compares with
// its chosen set. Anything but 1 or 2 counts as unassigned.
int setValueOf(int assignType)
{
    switch (assignType) {
    case 1: return EvaluationImageModel::Train;
    case 2: return EvaluationImageModel::Test;
    default: return EvaluationImageModel::Unassigned;
    }
}

const QIcon* setIconOf(int assignType)
{
    IconRegistry* icons = IconRegistry::instance();
    switch (assignType) {
    case 1: return icons->trainIcon();
    case 2: return icons->testIcon();
    default: return icons->unassignedIcon();
    }
}

} // namespace

EvaluationImageModel::EvaluationImageModel(QObject* parent) : QAbstractTableModel(parent) {}

EvaluationImageModel::~EvaluationImageModel() = default;

void EvaluationImageModel::setTrainingType(int type)
{
    if (type == m_trainingType)
        return;
    // The value lists follow the type, so rows of another type cannot stay.
    clear();
    m_trainingType = type;
    // The title of the score column depends on the type, for example "mAP" for 1 and "Accuracy"
    // for 2, so attached headers must fetch it again.
    emit headerDataChanged(Qt::Horizontal, kMetricColumn, kMetricColumn);
}

// Appends one row and returns false, leaving the model unchanged, for an empty key, a key already
// listed or an image that cannot be read. Names are not checked for duplicates.
bool EvaluationImageModel::addImage(const std::string& imageKey, const std::string& name, double value)
{
    if (imageKey.empty() || m_keys.contains(imageKey))
        return false;
    const std::unique_ptr<ImageRecord> image = currentImageRow(imageKey);
    if (!image)
        return false;
    // Must come before the lists grow. First and last are both the old row count, which is the
    // index of the new row.
    beginInsertRows(QModelIndex(), m_rowCount, m_rowCount);
    m_keys.append(imageKey);
    m_names.append(name);
    ++m_rowCount;
    // The score goes into the list of the current type only; for a type that matches neither
    // branch it is dropped and the column stays empty.
    if (usesDetectionValues())
        m_detectionValues.append(value);
    else if (m_trainingType == 2)
        m_classificationValues.append(value);
    // Scaled once here, so that painting does not load the file again. The aspect ratio is not
    // kept.
    m_thumbnails.append(QPixmap(QString::fromStdString(image->th_path))
                            .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    endInsertRows();
    return true;
}

void EvaluationImageModel::clear()
{
    // removeRows comes first because it notifies attached views and proxies of the removal.
    if (m_rowCount > 0)
        removeRows(0, m_rowCount);
    m_keys.clear();
    m_names.clear();
    m_thumbnails.clear();
    m_detectionValues.clear();
    m_classificationValues.clear();
}

// With equal names the first row added wins; an unknown name gives an empty string.
std::string EvaluationImageModel::imageKeyForName(const std::string& name) const
{
    const int row = int(m_names.indexOf(name));
    return row >= 0 ? m_keys.at(row) : std::string();
}

std::string EvaluationImageModel::imageKeyAt(int row) const
{
    return row >= 0 && row < m_keys.size() ? m_keys.at(row) : std::string();
}

// Returns 0 if there is no such row or image. The row is used directly on the lists, so an index
// from the sorting proxy must be mapped to this model first.
int EvaluationImageModel::imageIdAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rowCount)
        return 0;
    const std::unique_ptr<ImageRecord> image = currentImageRow(m_keys.at(index.row()));
    return image ? image->id : 0;
}

int EvaluationImageModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has to report none.
    return parent.isValid() ? 0 : m_rowCount;
}

int EvaluationImageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant EvaluationImageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        if (column == 3)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return column >= 0 && column <= 6 ? QVariant(int(Qt::AlignCenter)) : QVariant();
    }
    switch (column) {
    case 1:
        return role == Qt::DisplayRole ? QVariant(row + 1) : QVariant();
    case 2:
        if (role == Qt::DisplayRole)
            return QString();
        return role == Qt::DecorationRole ? QVariant(m_thumbnails.at(row)) : QVariant();
    case 3:
        return role == Qt::DisplayRole ? QVariant(QString::fromStdString(m_names.at(row))) : QVariant();
    case kSetColumn: {
        if (role == Qt::DisplayRole)
            return QString();
        if (role != Qt::DecorationRole && role != Qt::UserRole)
            return QVariant();
        // Read from the store on every request, so a changed assignment shows at the next repaint
        // without updating the model. The price is one lookup per call.
        const std::unique_ptr<ImageRecord> image = currentImageRow(m_keys.at(row));
        if (!image)
            return QVariant();
        // The user role carries the set as a number for the filter, the decoration role as an icon
        // for the view.
        if (role == Qt::UserRole)
            return setValueOf(image->assign_type);
        return *setIconOf(image->assign_type);
    }
    case kMetricColumn:
        if (role != Qt::DisplayRole)
            return QVariant();
        if (usesDetectionValues() && row < m_detectionValues.size())
            return m_detectionValues.at(row);
        if (m_trainingType == 2 && row < m_classificationValues.size())
            return m_classificationValues.at(row);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant EvaluationImageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QString();
    case 1: return tr("ID");
    case 2: return tr("IMAGE");
    case 3: return tr("NAME");
    case 4: return tr("SET");
    case kMetricColumn:
        switch (m_trainingType) {
        case 1: return tr("mAP");
        case 2: return tr("Accuracy");
        case 3: return tr("MEAN IOU");
        default: return QVariant();
        }
    default: return QVariant();
    }
}

// Removes the same range from all the parallel lists, so that a row number keeps meaning the same
// image in each of them.
bool EvaluationImageModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // A range outside the rows would reach past the lists.
    if (parent.isValid() || m_rowCount == 0 || row < 0 || count < 1 || row + count > m_rowCount)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // The list may be shorter than the row count, as the score list of the other type is empty.
    // Removing 2 rows from row 3 of 5 cuts 2 entries from a full list and skips an empty one.
    auto cut = [row, count](auto& list) {
        if (row < list.size())
            list.remove(row, std::min(count, int(list.size()) - row));
    };
    cut(m_keys);
    cut(m_names);
    cut(m_thumbnails);
    cut(m_detectionValues);
    cut(m_classificationValues);
    m_rowCount = std::max(0, m_rowCount - count);
    endRemoveRows();
    return true;
}

QRect ProxyStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    // Centres the icon in its cell instead of leaving it where the base style places it; other
    // elements keep their rectangle.
    if (element == SE_ItemViewItemDecoration && option)
        rect.moveCenter(option->rect.center());
    return rect;
}

wxEvaluationTableView::wxEvaluationTableView(QWidget* parent) : QTableView(parent)
{
    IconRegistry::instance();
    setIconSize(QSize(32, 32));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(15);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(72);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::NoFocus);
    setAlternatingRowColors(true);
    setShowGrid(false);
    // Built from the name of the application style, because a proxy style takes ownership of a
    // style object passed to it. setStyle does not take ownership, so the view is made the parent.
    auto* style = new ProxyStyle(QApplication::style()->objectName());
    style->setParent(this);
    setStyle(style);
}

wxEvaluationTableView::~wxEvaluationTableView() = default;

} // namespace oxel_gui

namespace oxel_train_gui {

EvaluationImageProxyModel::EvaluationImageProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

EvaluationImageProxyModel::~EvaluationImageProxyModel() = default;

QVariant EvaluationImageProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section is passed on unmapped, so the column titles do not depend on which rows pass the
    // filter.
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

void EvaluationImageProxyModel::setMinimum(double minimumValue)
{
    if (minimumValue != m_minimum)
        m_minimum = minimumValue;
    invalidateFilter();
}

void EvaluationImageProxyModel::setCurrentSet(int currentSet)
{
    if (currentSet == m_currentSet)
        return;
    m_currentSet = currentSet;
    invalidateFilter();
}

bool EvaluationImageProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    // The bound is an upper one: the slider shows the images that scored at
    // most the chosen value.
    const double metric =
        source->index(sourceRow, oxel_gui::EvaluationImageModel::kMetricColumn, sourceParent).data().toDouble();
    // With a bound of 0.6, scores 0.45 and 0.6 stay and 0.61 is hidden. A missing score converts
    // to 0.0.
    if (metric > m_minimum)
        return false;
    // Zero or a negative value means no restriction by set, which also saves the store lookup
    // behind the user role.
    if (m_currentSet <= 0)
        return true;
    const QVariant set =
        source->index(sourceRow, oxel_gui::EvaluationImageModel::kSetColumn, sourceParent).data(Qt::UserRole);
    // An image that can no longer be read has no set, so it disappears as soon as a particular set
    // is chosen.
    return set.isValid() && set.toInt() == m_currentSet;
}

} // namespace oxel_train_gui
