#pragma once
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QThread>

#include <string>
#include <vector>

namespace oxel_train_gui {

struct AnnotationParts;

// The background jobs of the annotation screen: the worker on its own thread
// (copying ROIs to other images, removing the ROIs of a component or of a
// state), the merge jobs of the merge dialogs, and the copy confirmation.
// While a job runs the screen takes no input: its workspace is disabled,
// and keys and undo are refused, so nothing edits rows the job is changing.
class AnnotationJobs : public QObject
{
    Q_OBJECT
public:
    AnnotationJobs(const AnnotationParts& parts, QObject* parent);

    // Connects the screen's job signals to the worker and starts its thread.
    void start();
    // Lets a running job end and the thread stop; the worker goes with it.
    void stop();
    QThread* thread() { return &workerThread; }
    QObject* worker() const { return m_worker; }  // oxel_gui::AnnotateWorker

    bool isBusy() const { return running > 0; }

    // The worker removes the ROIs of the state under the component.
    void requestRemoveStateRois(const QModelIndex& component, const std::string& stateKey, int row);
    // The worker deletes the component with its ROIs and states.
    void removeComponentRois(const std::string& componentKey);

    // The copy confirmation, counted over the images the job will copy to.
    void showCopyRoiDialog();
    void onCopyRoiToOtherImagesConfirmed();
    void onCopyRoiToOtherImagesCancelled();
    const std::vector<int>& copyTargetImages() const { return copyTargetImageIds; }

    // A job was handed over / reported its end.
    void jobStarted();
    void jobEnded();

private:
    QRectF selectionInImagePixels(const QRectF& sceneRect) const;

    const AnnotationParts& m_parts;
    QThread workerThread;
    QObject* m_worker = nullptr;  // no parent; deleted when the thread ends
    std::vector<int> copyTargetImageIds;
    int running = 0;
    QPointer<QObject> blocker;  // filters the application's input while running
};

} // namespace oxel_train_gui
