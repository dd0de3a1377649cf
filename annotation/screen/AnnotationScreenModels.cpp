#include "annotation/screen/AnnotationScreen.h"

#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"

#include <QAbstractItemModel>
#include <QTreeView>

// What the screen asks of the ROI LIST and STATES models.

namespace oxel_train_gui {

void AnnotateScreen::buildModels() {}

QAbstractItemModel* AnnotateScreen::listModel() const
{
    return roiListTree ? roiListTree->model() : nullptr;
}

QAbstractItemModel* AnnotateScreen::groupModel() const
{
    return statesTree ? statesTree->model() : nullptr;
}

void AnnotateScreen::listSetImage(int /*imageId*/) {}
void AnnotateScreen::listReload() {}

QModelIndex AnnotateScreen::listIndexOfRoi(const std::string&, const std::string&) const
{
    return QModelIndex();
}

std::vector<RoiRecord> AnnotateScreen::listRoisOfComponent(const std::string& componentKey) const
{
    std::vector<RoiRecord> rois;
    if (componentKey.empty() || !activeImage)
        return rois;
    std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey(componentKey));
    if (!group)
        return rois;
    for (RoiRecord* roi : selectRoisOfRoiGroupAndImage(group->id, activeImage->id)) {
        rois.push_back(*roi);
        delete roi;
    }
    return rois;
}

QModelIndex AnnotateScreen::listAddNewRoi(const std::string&)
{
    return QModelIndex();
}

void AnnotateScreen::groupsSetImageset() {}

QModelIndex AnnotateScreen::groupsInsertState(const QModelIndex&, int, const QString&)
{
    return QModelIndex();
}

} // namespace oxel_train_gui
