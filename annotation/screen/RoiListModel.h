#pragma once
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/PanelTreeModel.h"
#include "storage/Records.h"

#include <QImage>

#include <memory>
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

protected:
    int childCount(const RoiGroupRecord& component) const override;
    bool isChildListed(const RoiGroupRecord& component, int row) const override;
    void loadChildren(const RoiGroupRecord& component) override;
    void forgetChildren(const std::string& componentKey) override { m_rois.erase(componentKey); }
    void forgetAllChildren() override { m_rois.clear(); }

private:
    using RoiList = ChildRows<RoiRecord>::List;

    void loadRecords();
    RoiList readRois(const RoiGroupRecord& component) const;
    QVariant componentData(int row, int column, int role) const;
    QVariant roiData(const QModelIndex& index, int role) const;

    QImage m_roiGroupTag;
    ChildRows<RoiRecord> m_rois;
    int m_imageId = 0;
};

} // namespace oxel_gui
