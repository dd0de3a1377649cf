#pragma once
#include <QObject>
#include <QVector>

namespace oxel_gui {
class RoisEditStepOne;
class RoisEditStepThree;
class RoisEditStepTwo;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

struct GalleryParts;

// The ROI edit wizard of the items page: groups, then ROIs, then the one
// state they all get.
class GalleryRoiEdit : public QObject
{
    Q_OBJECT
public:
    GalleryRoiEdit(GalleryParts& parts, QObject* parent);

    void build();

    // Gives every chosen ROI the state: it moves into the state's component
    // and the state becomes its only link. Nothing for a state that is gone.
    void applyRoiStateEdit(const QVector<int>& roiIds, int stateId);

    oxel_gui::wxVirtualWizard* roiEditFrame() const { return roiEditWizard; }
    oxel_gui::RoisEditStepOne* roiEditGroupsPage() const { return roiEditStepOne; }
    oxel_gui::RoisEditStepTwo* roiEditRoisPage() const { return roiEditStepTwo; }
    oxel_gui::RoisEditStepThree* roiEditStatesPage() const { return roiEditStepThree; }

public slots:
    void slotOpenRoiEditWizard();

private:
    GalleryParts& p;
    oxel_gui::wxVirtualWizard* roiEditWizard = nullptr;
    oxel_gui::RoisEditStepOne* roiEditStepOne = nullptr;
    oxel_gui::RoisEditStepTwo* roiEditStepTwo = nullptr;
    oxel_gui::RoisEditStepThree* roiEditStepThree = nullptr;
};

} // namespace oxel_train_gui
