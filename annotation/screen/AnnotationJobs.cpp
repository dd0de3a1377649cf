/*
 * Hands the annotation screen's long jobs to a worker on its own thread and keeps the screen from
 * taking input until they end. A request goes out as a signal of the screen, which first raises
 * the busy count and then passes the job to the worker; the worker's end signals lower the count
 * again. Merges run elsewhere but share that count. Copying has a step in between: the
 * confirmation dialog collects the target image ids, and the job later gets that same list. Call
 * start() once the parts exist, and stop() before this object is destroyed.
 */
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/screen/AnnotateWorker.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationSetActions.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "core/JobConnect.h"
#include "storage/ImageRows.h"
#include "widgets/wxDialogs.h"

#include <QApplication>
#include <QKeyEvent>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Swallows the input meant for the screen while a job of it runs. A
// Control release still passes, so the screen does not think it held.
class InputBlocker : public QObject
{
public:
    // The screen is both parent and target, so the filter dies with it and m_screen cannot dangle.
    explicit InputBlocker(QWidget* screen) : QObject(screen), m_screen(screen) {}

protected:
    // Installed on the application, so it sees the events of every object in the GUI thread;
    // returning true stops an event there. Types outside the list, such as paint and timer events,
    // pass, so the screen still redraws during a job.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
                return false;
            Q_FALLTHROUGH();
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // isAncestorOf() holds only within one window, so dialogs that are windows of their
            // own keep their input even as children of the screen. Objects that are not widgets
            // give a null cast and pass.
            return widget && (widget == m_screen || m_screen->isAncestorOf(widget));
        }
        default:
            return false;
        }
    }

private:
    QWidget* m_screen;
};

} // namespace

// Queued signals copy their arguments through the meta-type system, so the types are registered
// before start() connects across threads. parts is kept by reference and has to outlive this
// object.
AnnotationJobs::AnnotationJobs(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    registerAnnotateWorkerTypes();
    qRegisterMetaType<QModelIndex>("QModelIndex");
    qRegisterMetaType<QRectF>("QRectF");
}

// The screen, notices, actions, dialogs and canvas must be in place by now, because their pointers
// are read here. Call it once: a second run would create a second worker and connect the screen's
// requests to both.
void AnnotationJobs::start()
{
    AnnotateScreen* screen = m_parts.screen;
    AnnotationNotices* notices = m_parts.notices;
    AnnotationSetActions* actions = m_parts.actions;

    auto* jobs = new AnnotateWorker();
    m_worker = jobs;
    jobs->moveToThread(&workerThread);
    // Qt still carries out deferred deletes after the thread's event loop has stopped, so the
    // worker is destroyed in its own thread.
    connect(&workerThread, &QThread::finished, jobs, &QObject::deleteLater);

    // The copy goes to the images the confirmation counted, not to a position.
    connect(screen, &AnnotateScreen::signalCopyRoiToOtherImagesConfirmed, this,
            [this, screen](std::vector<std::string> list, QRectF rect, int imagesetId, int) {
                // The rectangle arrives in scene units and is converted here, once, so whoever
                // emits the confirmed signal must leave it unconverted.
                emit screen->signalCopyRoisToImages(std::move(list), selectionInImagePixels(rect), imagesetId,
                                                    copyTargetImageIds);
            });
    // Busy from the hand-over on; the end comes back from the worker first.
    connect(screen, &AnnotateScreen::signalCopyRoisToImages, this, &AnnotationJobs::jobStarted);
    // Slots of one signal run in the order they were connected. These lines stand before the
    // connectJob() calls so that the job is counted and input blocked before the worker can begin.
    connect(screen, &AnnotateScreen::signalRemoveComponentRois, this, &AnnotationJobs::jobStarted);
    connect(screen, &AnnotateScreen::signalRemoveStateRois, this, &AnnotationJobs::jobStarted);
    // Each job takes the signed-in user with it (copied ROIs carry it).
    connectJob(screen, &AnnotateScreen::signalCopyRoisToImages, jobs, &AnnotateWorker::CopyRoiToOtherImagesConfirmed);
    connectJob(screen, &AnnotateScreen::signalRemoveComponentRois, jobs, &AnnotateWorker::RemoveComponentRois);
    connectJob(screen, &AnnotateScreen::signalRemoveStateRois, jobs, &AnnotateWorker::RemoveStateRois);
    connect(jobs, &AnnotateWorker::signalCopyRoisFinished, this, &AnnotationJobs::jobEnded);
    // Removal reports success and failure as separate signals, and both must end the job; a missed
    // one would leave the count above zero and the screen blocked.
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisCompleted, this, &AnnotationJobs::jobEnded);
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisFailed, this, &AnnotationJobs::jobEnded);
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisCompleted, this, &AnnotationJobs::jobEnded);
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisFailed, this, &AnnotationJobs::jobEnded);

    connect(jobs, &AnnotateWorker::signalRequestLockScreen, notices, &AnnotationNotices::lock);
    connect(jobs, qOverload<QString, bool, int, QString>(&AnnotateWorker::signalDisplayNotification), notices,
            &AnnotationNotices::signalDisplayNotification, Qt::QueuedConnection);
    connect(jobs, &AnnotateWorker::signalDisplayNotificationWithPercentage, notices,
            &AnnotationNotices::signalDisplayNotificationWithPercentage, Qt::QueuedConnection);
    connect(jobs, &AnnotateWorker::signalHideNotification, notices, &AnnotationNotices::hide, Qt::QueuedConnection);
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisCompleted, actions,
            &AnnotationSetActions::onRemoveStateRoisCompleted);
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisFailed, actions, &AnnotationSetActions::onRemoveStateRoisFailed);
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisCompleted, actions,
            &AnnotationSetActions::onRemoveComponentRoisCompleted);
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisFailed, actions,
            &AnnotationSetActions::onRemoveComponentRoisFailed);

    // The merges run on the merge dialogs' own worker threads.
    for (DialogMergeComponents* dialog : {m_parts.dialogs->mergeAnnotationSetsDialog(),
                                          m_parts.dialogs->mergeStatesDialog()}) {
        connect(dialog, &DialogMergeComponents::startMerge, this, &AnnotationJobs::jobStarted);
        connect(dialog, &DialogMergeComponents::startMergeStates, this, &AnnotationJobs::jobStarted);
        connect(dialog, &DialogMergeComponents::signalMergeIsDone, this, &AnnotationJobs::jobEnded);
        connect(dialog, &DialogMergeComponents::signalMergeFailed, this, &AnnotationJobs::jobEnded);
    }

    wxFramelessDialog* copyDialog = m_parts.dialogs->copyRoiDialog();
    connect(copyDialog, &QDialog::accepted, this, &AnnotationJobs::onCopyRoiToOtherImagesConfirmed);
    connect(copyDialog, &QDialog::rejected, this, &AnnotationJobs::onCopyRoiToOtherImagesCancelled);
    if (RoiStateSelectionDialog* picker = m_parts.canvas->statePicker())
        connect(picker, &RoiStateSelectionDialog::copyToOtherImagesClicked, this, &AnnotationJobs::showCopyRoiDialog);

    workerThread.start(QThread::InheritPriority);
}

// quit() takes effect only after the running job has returned to the event loop, and wait() blocks
// the caller until then. Destroying a QThread that still runs aborts the program.
void AnnotationJobs::stop()
{
    workerThread.quit();
    workerThread.wait();
}

// ---------------------------------------------------------------------------
// Busy

void AnnotationJobs::jobStarted()
{
    // Jobs may overlap, hence a count and not a flag: two starts install one filter, which stays
    // when the first end takes the count from 2 to 1 and goes when the second takes it to 0.
    if (running++ == 0 && !blocker) {
        blocker = new InputBlocker(m_parts.host);
        qApp->installEventFilter(blocker);
    }
}

void AnnotationJobs::jobEnded()
{
    // An end without a start is ignored, so the count cannot drop below zero and spoil the test
    // for the next job.
    if (running == 0 || --running > 0)
        return;
    // Deleting the filter also takes it off the application, and the QPointer turns null, so the
    // next start builds a new one.
    delete blocker;
}

// ---------------------------------------------------------------------------
// Jobs

void AnnotationJobs::requestRemoveStateRois(const QModelIndex& component, const std::string& stateKey, int row)
{
    // The key is read from the index here, so the job carries plain strings and does not depend on
    // the index staying valid.
    const std::string componentKey = component.data(Qt::UserRole).toString().toStdString();
    emit m_parts.screen->signalRemoveStateRois(componentKey, stateKey, row);
}

void AnnotationJobs::removeComponentRois(const std::string& componentKey)
{
    emit m_parts.screen->signalRemoveComponentRois(componentKey);
}

QRectF AnnotationJobs::selectionInImagePixels(const QRectF& sceneRect) const
{
    // The scene's selection rectangle is in scene units, centred on the
    // picture; the pictures it is compared with are measured from their corner.
    const QPoint half = imageHalfSize(nullptr, m_parts.canvas->scene());
    // With a half size of (400, 300), a rectangle starting at (-400, -300) in the scene moves to
    // (0, 0); its size stays the same.
    return sceneRect.translated(half.x(), half.y());
}

// open() returns at once, and the dialog's accepted or rejected signal calls one of the two
// handlers below. The lock therefore outlives this method. The early return comes before the lock,
// since no dialog would follow to release it.
void AnnotationJobs::showCopyRoiDialog()
{
    ImageNavigator* navigator = m_parts.navigator;
    AnnotationNotices* notices = m_parts.notices;
    const std::vector<ImageRecord>& images = navigator->navigationList();
    const int n = static_cast<int>(images.size());
    if (n <= 1) {
        notices->notify(QStringLiteral("There are no any other image"), false, 2000);
        return;
    }
    notices->lock(true);
    const QRectF selection = selectionInImagePixels(m_parts.canvas->scene()->selectedItemsBoundingRect());
    const int shownId = navigator->activeImage() ? navigator->activeImage()->id : -1;
    // The confirmation and the job use the same images: the navigation list
    // (the filtered one while a filter is active) without the shown image.
    // Only picture headers are read, under the lock; the progress is sent
    // as it goes, without running the event loop in between.
    copyTargetImageIds.clear();
    int tooSmall = 0;
    int lastShown = -1;
    for (int j = 0; j < n; ++j) {
        const ImageRecord& image = images[static_cast<size_t>(j)];
        // An active image is matched by id; without one shownId is -1 and the position in the list
        // decides.
        const bool shown = shownId >= 0 ? image.id == shownId : j == navigator->currentImageIndex();
        if (!shown) {
            copyTargetImageIds.push_back(image.id);
            if (!selectionFitsPicture(selection, pictureSizeOf(image.path)))
                ++tooSmall;
        }
        // Cut to whole percent and sent only on a change: 8 images give 0, 12, 25, 37, 50, 62, 75
        // and 87, while a long list does not send one notice per image.
        const int v = static_cast<int>(float(j) / float(n) * 100.0f);
        if (v != lastShown) {
            notices->progress(QStringLiteral("Preparing for Copying..."), float(v) / 100.0f);
            lastShown = v;
        }
    }
    wxFramelessDialog* dialog = m_parts.dialogs->copyRoiDialog();
    dialog->setMessage(copyRoiConfirmationText(n, static_cast<int>(copyTargetImageIds.size()), tooSmall));
    notices->hide();
    dialog->open();
}

void AnnotationJobs::onCopyRoiToOtherImagesConfirmed()
{
    ImageNavigator* navigator = m_parts.navigator;
    const ImagesetRecord* imageset = navigator->activeImageset();
    if (!imageset)
        return;
    // The selection is read afresh, not kept from the time the dialog opened.
    const QRectF rect = m_parts.canvas->scene()->selectedItemsBoundingRect();
    const std::vector<std::string> keys = m_parts.canvas->selectedRoiKeys();
    // The position of the shown image among all images of the imageset by id.
    int position = navigator->currentImageIndex();
    // With a filter active the navigation index counts filtered images, so index 2 there may be
    // position 7 in the whole imageset.
    if (const ImageRecord* image = navigator->activeImage()) {
        std::vector<ImageRecord*> all = selectImagesOfImageset(imageset->id);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->id == image->id)
                position = static_cast<int>(i);
        // The query hands over ownership of its records, so they are freed here once the position
        // is known.
        for (ImageRecord* record : all)
            delete record;
    }
    // The lock taken for the confirmation stays until the copy job ends.
    emit m_parts.screen->signalCopyRoiToOtherImagesConfirmed(keys, rect, imageset->id, position);
}

void AnnotationJobs::onCopyRoiToOtherImagesCancelled()
{
    // No job follows a cancel, so the lock from showCopyRoiDialog() has to be released here.
    m_parts.notices->lock(false);
}

} // namespace oxel_train_gui
