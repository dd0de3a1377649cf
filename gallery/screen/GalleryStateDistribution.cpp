// "State Distribution" of the folder menu: the annotation sets of the tile's
// imageset, then how many ROIs carry each state. The two pages come from the
// training wizard through the maker that the program hands in.
#include "gallery/screen/GalleryStateDistribution.h"

#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "gallery/GalleryState.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStackedWidget>

#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

GalleryStateDistribution::GalleryStateDistribution(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Has to run before slotShowStateDistribution() can show anything. Without a maker the wizard
// exists but has no steps, and stateDistributionStep stays null, which makes the slot return at
// once.
void GalleryStateDistribution::build(const StateDistributionStepsMaker& makeSteps)
{
    stateDistributionWizard = new wxVirtualWizard(p.host);
    stateDistributionWizard->setFinishButtonText(QStringLiteral("Close"));
    if (!makeSteps)
        return;
    m_stateDistributionSteps = makeSteps(p.screen, stateDistributionWizard);
    stateDistributionSelectionStep = m_stateDistributionSteps.selection;
    stateDistributionStep = m_stateDistributionSteps.distribution;
    // Both pages or neither: one missing page resets both fields, so the slot needs to test just
    // one of them.
    if (!stateDistributionSelectionStep || !stateDistributionStep) {
        stateDistributionSelectionStep = stateDistributionStep = nullptr;
        return;
    }
    stateDistributionWizard->addStep(stateDistributionSelectionStep, QStringLiteral("Select Annotation Set"));
    stateDistributionWizard->addStep(stateDistributionStep, QStringLiteral("State Distribution"));
    // Passing this as the context object ends the connection when this object is destroyed, so the
    // lambda cannot run on a dead pointer.
    connect(stateDistributionWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        if (m_stateDistributionSteps.afterRun)
            m_stateDistributionSteps.afterRun();
        // Ready for the next run, from its first page.
        stateDistributionWizard->restart();
        stateDistributionWizard->update();
    });
}

void GalleryStateDistribution::slotShowStateDistribution(wxGalleryFolder* folder)
{
    if (!folder || !stateDistributionStep)
        return;
    // The unique_ptr frees the record on every way out. If the lookup throws, it stays empty, and
    // the check below ends the run as it does for a record that was not found.
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetByKey(folder->imagesetKey));
    } catch (const std::exception& e) {
        qDebug() << "State Distribution:" << e.what();
    }
    if (!imageset)
        return;
    // Set before beforeRun is called, so that this callback already finds the chosen imageset.
    activeImageset = copyImagesetRecord(*imageset);
    if (m_stateDistributionSteps.beforeRun)
        m_stateDistributionSteps.beforeRun();
    deleteOrphanRois();
    emit p.notices->signalRequestLockScreen(true);
    p.runners->wizard(stateDistributionWizard);
    emit p.notices->signalRequestLockScreen(false);
    // Works off the waiting events, such as repaints after the unlock, before the slot returns.
    QCoreApplication::processEvents();
}

} // namespace oxel_train_gui
