/*
 * Feeds a two-level tree with components at the top and the current image's ROIs beneath them,
 * held as records cached by component key. Setting an image or refreshing reads the records again
 * inside a model reset, while adding a component or ROI and removing an ROI announce just the row
 * concerned. An index's internal id tells a component from an ROI and carries the ROI's parent
 * row. Visibility is changed in the cached records, where setData keeps a component and its ROIs
 * in step.
 */
#include "annotation/screen/RoiListModel.h"

#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "storage/RowAccess.h"
#include "widgets/IconRegistry.h"
#include "widgets/PlainToolTip.h"

#include <QIcon>

#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>

namespace oxel_gui {

using rowaccess::owned;

RoiListModel::RoiListModel(QObject* parent)
    : PanelTreeModel(parent),
      m_roiGroupTag(QStringLiteral(":/Icons/Assets/Icons/Annotate/RoiGroupTag.svg"))
{
}

RoiListModel::~RoiListModel() = default;

// Without a valid image id a component has no children, whatever the cache still holds.
int RoiListModel::childCount(const RoiGroupRecord& component) const
{
    if (m_imageId <= 0)
        return 0;
    const RoiList* rois = m_rois.of(component.key);
    return rois ? static_cast<int>(rois->size()) : 0;
}

bool RoiListModel::isChildListed(const RoiGroupRecord& component, int row) const
{
    return m_rois.at(component.key, row) != nullptr;
}

// Display name and tool tip are looked up in storage on each call, while key, visibility and the
// prediction flag come from the cached record. A component no longer stored therefore shows no
// name but still answers for the rest.
QVariant RoiListModel::componentData(int row, int column, int role) const
{
    const RoiGroupRecord* component = componentAt(row);
    if (!component)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            // Read anew: a rename through the other panel or undo shows at once.
            const auto stored = owned(findRoiGroupByKey(component->key));
            return stored ? QVariant(QString::fromStdString(stored->name)) : QVariant();
        }
        if (column == 1) {
            // Counts the cached list, which can be longer than the rows listed when a component
            // exceeds the row limit.
            const RoiList* rois = m_rois.of(component->key);
            if (!rois)
                return QVariant(0);
            return QVariant(QString::number(rois->size()));
        }
        if (column == 2)
            return QVariant(component->visible);
        return QVariant();
    case Qt::DecorationRole:
        if (column == 0) {
            if (QIcon* icon = IconRegistry::instance()->folderBorderIcon())
                return QVariant(*icon);
            return QVariant();
        }
        if (column == 1 && component->is_prediction)
            return QVariant(m_roiGroupTag);
        return QVariant();
    case Qt::ToolTipRole:
        if (column == 0) {
            const auto stored = owned(findRoiGroupByKey(component->key));
            return stored ? QVariant(oxel_gui::plainToolTip(QString::fromStdString(stored->name))) : QVariant();
        }
        return QVariant();
    case KeyRole:
        return QVariant(QString::fromStdString(component->key));
    default:
        return QVariant();
    }
}

QVariant RoiListModel::roiData(const QModelIndex& index, int role) const
{
    const RoiRecord* roi = childAt(m_rois, index);
    if (!roi)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return QVariant(QString::fromStdString(roi->name));
        if (column == 2)
            return QVariant(roi->visible);
        return QVariant();
    case Qt::ToolTipRole:
        if (column == 0)
            return QVariant(oxel_gui::plainToolTip(QString::fromStdString(roi->name)));
        if (column == 1) {
            // The state's name is reached in two steps, from the ROI to its link and from the link
            // to the state. If either is absent there is no tool tip.
            const auto link = owned(selectRoiStateOfRoi(roi->id));
            if (!link)
                return QVariant();
            const auto state = owned(selectStateById(link->state_id));
            return state ? QVariant(oxel_gui::plainToolTip(QString::fromStdString(state->name))) : QVariant();
        }
        return QVariant();
    case KeyRole:
        return QVariant(QString::fromStdString(roi->key));
    default:
        return QVariant();
    }
}

QVariant RoiListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0)
        return QVariant();
    // Answered before the records are touched, as it depends on the column alone.
    if (role == Qt::TextAlignmentRole)
        return index.column() == 1 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    // Views call this while painting, and an exception must not travel through Qt's event code. A
    // failed read is reported and the cell stays empty.
    try {
        if (panelids::isComponentId(index.internalId()))
            return componentData(index.row(), index.column(), role);
        return roiData(index, role);
    } catch (const std::exception& e) {
        printFailure(e.what());
    } catch (...) {
        printFailure(nullptr);
    }
    return QVariant();
}

// Accepts the visibility column alone. A change to an ROI works upwards to its component, and a
// change to a component works downwards to its ROIs.
bool RoiListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The eye writes with the display role; an edit-role write means the same.
    if (!index.isValid() || index.column() != 2 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const bool visible = value.toBool();

    if (!panelids::isComponentId(index.internalId())) {
        RoiRecord* roi = childAt(m_rois, index);
        if (!roi)
            return false;
        const int r = panelids::parentRowOf(index.internalId());
        RoiGroupRecord* component = componentAt(r);
        roi->visible = visible;
        emit dataChanged(this->index(index.row(), 0, index.parent()),
                         this->index(index.row(), 2, index.parent()));
        const RoiList* rois = m_rois.of(component->key);
        // A component counts as visible while at least one of its ROIs is. With two of three ROIs
        // hidden, hiding the third turns the component off, and showing any one turns it on again.
        // The ROI's own flag has to be set before this test.
        const bool anyVisible = rois && std::any_of(rois->begin(), rois->end(),
                                                    [](const auto& r) { return r->visible; });
        component->visible = anyVisible;
        emit signalGroupHidden(component->key, !anyVisible);
        emit dataChanged(this->index(r, 0), this->index(r, 2));
        return true;
    }

    RoiGroupRecord* component = componentAt(index.row());
    if (!component)
        return true;
    // This path does not emit signalGroupHidden; listeners learn of the change through
    // dataChanged.
    component->visible = visible;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 2));
    if (RoiList* rois = m_rois.of(component->key)) {
        for (auto& roi : *rois)
            roi->visible = visible;
        // The announced range must stay within existing rows, so it follows rowCount instead of
        // the list's size, which may be larger.
        const int children = rowCount(this->index(index.row(), 0));
        if (children > 0) {
            const QModelIndex parentIndex = this->index(index.row(), 0);
            emit dataChanged(this->index(0, 0, parentIndex), this->index(children - 1, 2, parentIndex));
        }
    }
    return true;
}

// ROIs can be selected and components cannot, though both are enabled.
Qt::ItemFlags RoiListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (panelids::isComponentId(index.internalId()))
        return base & ~Qt::ItemFlags(Qt::ItemIsSelectable);
    return base;
}

// The query hands over raw pointers, and the returned list takes ownership of them. Without a
// valid image id the list is empty.
RoiListModel::RoiList RoiListModel::readRois(const RoiGroupRecord& component) const
{
    RoiList rois;
    // Only the ROIs of this image belong in the list.
    if (m_imageId > 0)
        for (RoiRecord* roi : selectRoisOfRoiGroupAndImage(component.id, m_imageId))
            rois.emplace_back(roi);
    return rois;
}

// Keeps the complete list even above the limit and merely prints a notice. The map assignment
// replaces the old records, so pointers handed out by roisOfComponent for this component end here.
void RoiListModel::loadChildren(const RoiGroupRecord& component)
{
    RoiList rois = readRois(component);
    if (static_cast<int>(rois.size()) > panelids::maxChildRows())
        std::cout << "ROI list: only the first " << panelids::maxChildRows() << " ROIs of " << component.name
                  << " can be listed" << std::endl;
    m_rois[component.key] = std::move(rois);
}

// Does nothing without an image set. Rows are replaced without being announced, so callers wrap it
// in a model reset.
void RoiListModel::loadRecords()
{
    if (!m_imageset)
        return;
    loadComponents();
    if (static_cast<int>(m_components.size()) > panelids::kMaxTopRows)
        std::cout << "ROI list: only the first " << panelids::kMaxTopRows
                  << " components can be listed" << std::endl;
}

void RoiListModel::setImage(const ImagesetRecord* imageset, int imageId)
{
    beginResetModel();
    // The id has to be stored before loading, because readRois selects by it.
    m_imageId = imageId;
    if (imageset) {
        // The model keeps its own copy, so the caller's record need not outlive the call.
        m_imageset = *imageset;
        loadRecords();
    } else {
        m_imageset.reset();
        m_rois.clear();
        m_components.clear();
    }
    endResetModel();
}

void RoiListModel::setImage(const ImagesetRecord& imageset, int imageId)
{
    setImage(&imageset, imageId);
}

void RoiListModel::refresh()
{
    beginResetModel();
    loadRecords();
    endResetModel();
}

void RoiListModel::reload()
{
    refresh();
}

// Adds a copy of the component at the given row. A null component, an empty key, a missing image
// set or a key already listed leaves the model unchanged.
void RoiListModel::insertComponent(const RoiGroupRecord* component, int row)
{
    if (!component || !m_imageset || component->key.empty())
        return;
    if (componentRowOfKey(component->key) >= 0)
        return; // listed already (a refresh picked it up)
    const int count = static_cast<int>(m_components.size());
    if (count >= panelids::kMaxTopRows) {
        std::cout << "ROI list: no room for another component" << std::endl;
        return;
    }
    // With five components, row 9 becomes 5 and appends, while row -1 becomes 0.
    row = std::clamp(row, 0, count);

    // Read before the insertion is announced, so no storage access happens halfway through it. If
    // the read fails, the component is still added, without ROIs.
    RoiList rois;
    try {
        rois = readRois(*component);
    } catch (const std::exception& e) {
        printFailure(e.what());
    }

    beginInsertRows(QModelIndex(), row, row);
    m_components.insert(m_components.begin() + row, std::make_unique<RoiGroupRecord>(*component));
    // Record and ROI list must both be in place before endInsertRows, since views query the new
    // row from then on.
    m_rois[component->key] = std::move(rois);
    endInsertRows();
    // ROI ids contain their parent's row, so persistent indexes from this row on have to move down
    // by one. Inserting at row 1 of three turns rows 1 and 2 into 2 and 3; appending moves
    // nothing.
    if (row < count)
        remapPersistentIndexes(row, +1);
}

void RoiListModel::insertComponent(const RoiGroupRecord& component, int row)
{
    insertComponent(&component, row);
}

// The records remain owned by the model. The pointers hold until the ROI is removed or the list is
// loaded again, so they should not be stored.
std::vector<RoiRecord*> RoiListModel::roisOfComponent(const std::string& componentKey) const
{
    std::vector<RoiRecord*> out;
    if (componentKey.empty())
        return out;
    if (const RoiList* rois = m_rois.of(componentKey))
        for (const auto& roi : *rois)
            out.push_back(roi.get());
    return out;
}

// Finds an ROI by its keys and returns its index in column 1, or an invalid index if the component
// or the ROI is not listed.
QModelIndex RoiListModel::roiIndex(const std::string& componentKey, const std::string& roiKey) const
{
    const RoiList* rois = m_rois.of(componentKey);
    if (!rois)
        return QModelIndex();
    const int r = componentRowOfKey(componentKey);
    if (r < 0)
        return QModelIndex();
    const QModelIndex parentIndex = index(r, 0);
    for (size_t i = 0; i < rois->size(); ++i)
        if ((*rois)[i]->key == roiKey)
            return index(static_cast<int>(i), 1, parentIndex);
    return QModelIndex();
}

// Deletes the ROI from storage first and drops its row afterwards. Returns the component's index
// on success and an invalid one when no row was removed; the last two arguments are ignored.
QModelIndex RoiListModel::removeRoi(std::string roiKey, std::string componentKey, int, int)
{
    RoiList* rois = m_rois.of(componentKey);
    if (!rois)
        return QModelIndex();
    const auto it = std::find_if(rois->begin(), rois->end(),
                                 [&](const auto& roi) { return roi->key == roiKey; });
    if (it == rois->end())
        return QModelIndex();
    const int r = componentRowOfKey(componentKey);
    if (r < 0)
        return QModelIndex();
    const int position = static_cast<int>(it - rois->begin());
    // The listed record decides which row goes, so row and stored ROI agree.
    const int roiId = (*it)->id;

    // Geometries, links and the ROI go as one unit. A failure that leaves the
    // ROI stored keeps its row too.
    if (!deleteRoiCascade(roiId)) {
        // A failed delete is checked against storage. If the ROI is gone anyway, its row goes too;
        // if the check itself fails, the ROI is assumed to be stored and the row stays.
        bool stillStored = false;
        try {
            stillStored = owned(findRoiByKey(roiKey)) != nullptr;
        } catch (const std::exception& e) {
            printFailure(e.what());
            stillStored = true;
        }
        if (stillStored) {
            std::cout << "ROI list: could not delete ROI " << roiKey << std::endl;
            return QModelIndex();
        }
    }

    const QModelIndex parentIndex = index(r, 0);
    beginRemoveRows(parentIndex, position, position);
    // Erasing destroys the record, so this belongs between the begin and end calls, once the key
    // and id are no longer needed from it.
    rois->erase(rois->begin() + position);
    endRemoveRows();
    // Qt moves the later siblings' persistent indexes through index(), so
    // their ids follow their new positions without more announcements.
    return index(r, 0);
}

// The key is merely tested for being empty; the whole list is read again, whichever ROI was
// loaded.
void RoiListModel::onLoadRoiFromBackend(std::string roi_key)
{
    if (roi_key.empty() || !m_imageset)
        return;
    // A reload changes every row, so views hear it as a reset.
    refresh();
}

// Appends a newly stored ROI under its component and returns its index in column 1. An unknown
// key, an unlisted component or a failed read gives an invalid index and leaves the rows alone.
QModelIndex RoiListModel::onNewRoiAddedToBackend(std::string roi_key)
{
    if (roi_key.empty() || !m_imageset)
        return QModelIndex();
    std::unique_ptr<RoiRecord> roi;
    std::unique_ptr<RoiGroupRecord> component;
    try {
        roi = owned(findRoiByKey(roi_key));
        if (roi)
            component = owned(selectRoiGroupById(roi->roi_group_id));
    } catch (const std::exception& e) {
        printFailure(e.what());
        return QModelIndex();
    }
    if (!roi || !component)
        return QModelIndex();
    const int r = componentRowOfKey(component->key);
    if (r < 0)
        return QModelIndex();
    // The subscript creates an empty list for a component that has none yet.
    RoiList& rois = m_rois[component->key];
    // Already listed (a refresh came first): its row, not a second one.
    for (size_t i = 0; i < rois.size(); ++i)
        if (rois[i]->key == roi_key)
            return index(static_cast<int>(i), 1, index(r, 0));
    // The old size is the new row: with four ROIs listed, the new one goes in at row 4 and the
    // earlier rows keep their places.
    const int s = static_cast<int>(rois.size());
    if (s >= panelids::maxChildRows()) {
        std::cout << "ROI list: no room for another ROI in component " << component->name
                  << std::endl;
        return QModelIndex();
    }
    const QModelIndex parentIndex = index(r, 0);
    beginInsertRows(parentIndex, s, s);
    rois.push_back(std::move(roi));
    endInsertRows();
    return index(s, 1, parentIndex);
}

void RoiListModel::showAnnotationButtonsClicked(bool checked)
{
    for (size_t i = 0; i < m_components.size(); ++i) {
        // Set directly as well, so the flag holds even where setData rejects the index.
        m_components[i]->visible = checked;
        // Going through setData for the component row passes the value on to its ROIs and informs
        // the views.
        setData(index(static_cast<int>(i), 2), checked, Qt::DisplayRole);
    }
}
} // namespace oxel_gui
