/*
 * Checks how signals travel from the parts of the gallery to the screen that the main window
 * listens to. The first test emits each listed signal on the shared notices object and expects the
 * screen's signal during that same call. The second emits on the worker and expects nothing until
 * the event loop runs. Both need makeScreen() first, since it builds the parts and their
 * connections.
 */
#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "gallery/GalleryWorker.h"

#include <QCoreApplication>

using oxel_train_gui::GalleryNotices;
using oxel_train_gui::GalleryScreen;

namespace {

// One signal of the parts' notices and the screen's signal of that name
// that the main window listens to.
struct RelayCase
{
    // Goes into SCOPED_TRACE, so a failure inside the loop tells which signal it was.
    const char* name;
    std::function<void(GalleryNotices*)> emitOnParts;
    // Returns a new spy that the caller owns; the loop puts it into a unique_ptr.
    std::function<QSignalSpy*(GalleryScreen*)> spyOnScreen;
    QVariantList arguments;
};

// Hides the type of the signal behind one std::function type, so signals with different parameters
// fit into one vector of cases. An overloaded signal has to be picked with QOverload before it is
// passed in.
template <class Signal>
std::function<QSignalSpy*(GalleryScreen*)> spy(Signal signal)
{
    return [signal](GalleryScreen* screen) { return new QSignalSpy(screen, signal); };
}

} // namespace

class GalleryNoticesTest : public GalleryTest
{
};

// Whatever a part says reaches the main window as the screen's own signal,
// at once and with the same arguments.
TEST_F(GalleryNoticesTest, EveryNoticeOfThePartsIsTheScreensSignal)
{
    makeScreen();
    const std::vector<RelayCase> cases = {
        {"lock", [](GalleryNotices* n) { emit n->signalRequestLockScreen(true); },
         spy(&GalleryScreen::signalRequestLockScreen), {true}},
        {"notice",
         [](GalleryNotices* n) { emit n->signalDisplayNotification(QStringLiteral("a"), true, 7, QStringLiteral("b")); },
         spy(QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification)),
         {QStringLiteral("a"), true, 7, QStringLiteral("b")}},
        {"percentage",
         [](GalleryNotices* n) {
             emit n->signalDisplayNotificationWithPercentage(QStringLiteral("s"), QStringLiteral("i"), 0.5f, 2);
         },
         spy(&GalleryScreen::signalDisplayNotificationWithPercentage),
         {QStringLiteral("s"), QStringLiteral("i"), 0.5f, 2}},
        {"hide", [](GalleryNotices* n) { emit n->signalHideNotification(); }, spy(&GalleryScreen::signalHideNotification),
         {}},
        {"gallery", [](GalleryNotices* n) { emit n->signalGoToGalleryScreen(); },
         spy(&GalleryScreen::signalGoToGalleryScreen), {}},
        {"annotate", [](GalleryNotices* n) { emit n->signalGoToAnnotateTabImage(12, true); },
         spy(&GalleryScreen::signalGoToAnnotateTabImage), {12, true}},
        {"session", [](GalleryNotices* n) { emit n->signalSwitchSessionClicked(); },
         spy(&GalleryScreen::signalSwitchSessionClicked), {}},
        {"imageset", [](GalleryNotices* n) { emit n->changedActiveImagesSet(); },
         spy(&GalleryScreen::changedActiveImagesSet), {}},
        {"filter", [](GalleryNotices* n) { emit n->signalImageFilter({}); }, spy(&GalleryScreen::signalImageFilter),
         {}},
        {"no filter", [](GalleryNotices* n) { emit n->signalClearImageFilter(); },
         spy(&GalleryScreen::signalClearImageFilter), {}},
        {"folder", [](GalleryNotices* n) { emit n->signalFolderSelected(5); }, spy(&GalleryScreen::signalFolderSelected),
         {5}},
    };
    // The spy is made before the emit and dies with its pass, so the count of 1 belongs to this
    // case alone.
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QSignalSpy> seen(c.spyOnScreen(screen.get()));
        c.emitOnParts(screen->parts().notices);
        ASSERT_EQ(seen->count(), 1);
        // An empty list skips the comparison. The filter case leaves it empty although its signal
        // carries an argument, so there only the arrival is checked.
        if (!c.arguments.isEmpty()) {
            EXPECT_EQ(seen->at(0), c.arguments);
        }
    }
}

// The worker's notices come from its thread: they reach the screen through
// the event loop, never inside the worker's own call.
TEST_F(GalleryNoticesTest, TheWorkersNoticeReachesTheScreenQueued)
{
    makeScreen();
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    // The emit runs on the test's own thread. An automatic connection would deliver directly here
    // and the count would be 1, so the zero below holds only for an explicitly queued one.
    emit jobs().worker()->signalDisplayNotification(QStringLiteral("from the worker"), false, 100, QString());
    EXPECT_EQ(notices.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("from the worker"));
}
