#pragma once
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/PanelTreeModel.h"
#include "storage/Records.h"

#include <QAbstractItemModel>
#include <QImage>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oxel_gui {

// The ROI LIST panel: the components of the image's imageset (hide flag not
// set, ascending id) as top-level rows and, under each, its ROIs on the
// current image. Columns: 0 name, 1 ROI count or state, 2 the eye.
// The model owns its records; a reload replaces them.
class RoiListModel : public PanelTreeModel, public IRoiListBackend
{
    Q_OBJECT
public:
    enum Roles { KeyRole = Qt::UserRole };

    explicit RoiListModel(QObject* parent = nullptr);
    ~RoiListModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Shows that image of that imageset (model reset). A null imageset
    // empties the model.
    void setImage(const ImagesetRecord* imageset, int imageId);
    void setImage(const ImagesetRecord& imageset, int imageId);
    // Reads everything again (model reset); reload is the same.
    void refresh();
    void reload();

    // Adds a new component as top-level row `row` (clamped to the list) with
    // its ROIs on the current image. The record is copied.
    void insertComponent(const RoiGroupRecord* component, int row);
    void insertComponent(const RoiGroupRecord& component, int row);
    // Drops the component in index.row() (an index of either panel: both list
    // the same components in the same order). Called after the component
    // left local.db.
    void removeComponent(const QModelIndex& index);

    // The ROIs held for the component; the model keeps ownership.
    std::vector<RoiRecord*> roisOfComponent(const std::string& componentKey) const;
    // The ROI's row, column 1; invalid when not listed.
    QModelIndex roiIndex(const std::string& componentKey, const std::string& roiKey) const;
    QModelIndex indexOfRoi(const std::string& componentKey, const std::string& roiKey) const
    {
        return roiIndex(componentKey, roiKey);
    }
    // Removes the ROI's row and deletes the ROI with its geometries and state
    // links from local.db; answers the component's index (column 0), invalid
    // when nothing was removed.
    QModelIndex removeRoi(std::string roiKey, std::string componentKey, int componentId,
                          int roiId) override;

    int currentImageId() const { return m_imageId; }
    int currentImagesetId() const { return m_imageset ? m_imageset->id : 0; }

public slots:
    void onLoadRoiFromBackend(std::string roi_key);
    // Appends the newly stored ROI under its component; its index (column 1)
    // or invalid when it cannot be placed.
    QModelIndex onNewRoiAddedToBackend(std::string roi_key);
    void showAnnotationButtonsClicked(bool checked);

signals:
    // After a ROI's eye changed: hide is true when no ROI of the component is
    // visible any more.
    void signalGroupHidden(std::string group_key, bool hide);

private:
    using RoiList = std::vector<std::unique_ptr<RoiRecord>>;

    void loadRecords();
    RoiGroupRecord* componentAt(int row) const;
    const RoiList* roisOf(const std::string& componentKey) const;
    RoiList* roisOf(const std::string& componentKey);
    RoiRecord* roiAt(const QModelIndex& index) const;
    int componentRowOfKey(const std::string& key) const;
    QVariant componentData(int row, int column, int role) const;
    QVariant roiData(const QModelIndex& index, int role) const;
    int childCapacity() const;

    QImage m_roiGroupTag;
    std::optional<ImagesetRecord> m_imageset;
    std::vector<std::unique_ptr<RoiGroupRecord>> m_components;
    std::map<std::string, RoiList> m_rois;
    int m_imageId = 0;
};

} // namespace oxel_gui
