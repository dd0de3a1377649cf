#pragma once
#include "gallery/screen/StateDistributionSteps.h"

#include <QObject>

class QWidget;

namespace oxel_gui {
class wxGalleryFolder;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

struct GalleryParts;

// "State Distribution" of the folder menu: the annotation sets of the tile's
// imageset, then how many ROIs carry each state. The two pages come from the
// training wizard through the maker that the program hands in.
class GalleryStateDistribution : public QObject
{
    Q_OBJECT
public:
    GalleryStateDistribution(GalleryParts& parts, QObject* parent);

    void build(const StateDistributionStepsMaker& makeSteps);

    // The wizard and its pages (none until the program hands the pages in).
    oxel_gui::wxVirtualWizard* stateDistributionFrame() const { return stateDistributionWizard; }
    QWidget* stateDistributionSelectionPage() const { return stateDistributionSelectionStep; }
    QWidget* stateDistributionPage() const { return stateDistributionStep; }

public slots:
    void slotShowStateDistribution(oxel_gui::wxGalleryFolder* folder);

private:
    GalleryParts& p;
    oxel_gui::wxVirtualWizard* stateDistributionWizard = nullptr;
    QWidget* stateDistributionSelectionStep = nullptr;
    QWidget* stateDistributionStep = nullptr;
    StateDistributionSteps m_stateDistributionSteps;
};

} // namespace oxel_train_gui
