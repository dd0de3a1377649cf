#pragma once
#include "server/JsonRead.h"  // declares std::string as a meta type

#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace oxel_gui {

// Background jobs of the annotation screen that touch many rows of local.db:
// copying the selected ROIs to other images, and removing the ROIs of a
// component or of a state. It lives on the screen's worker thread; every job
// arrives by a queued signal and is given ids and keys only, never model
// indexes or widgets. Each job writes inside transactions that hold the
// database lock, so no statement of the GUI thread runs inside them.
class AnnotateWorker : public QObject
{
    Q_OBJECT
public:
    explicit AnnotateWorker(QObject* parent = nullptr);

signals:
    // Sent at the end of every copy job, after its result notice.
    void signalCopyRoisFinished();
    void signalRemoveComponentRoisCompleted();
    // The removal failed and was rolled back; nothing was deleted.
    void signalRemoveComponentRoisFailed(QString message);
    // Always sent at the end of a state removal, also when the state was
    // already gone, so the screen can unlock.
    void signalRemoveStateRoisCompleted(std::string component_key, std::string state_key, int row);
    // The deletion failed and was rolled back; the state and its ROIs stay.
    void signalRemoveStateRoisFailed(QString message);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalRequestLockScreen(bool state);

public slots:
    // Copies the ROIs of roiList to each image of targetImageIds (images of
    // current_imageset_id other than the shown one) that is large enough for
    // rectAllSelected. Each image's copies are written as one unit.
    void CopyRoiToOtherImagesConfirmed(std::vector<std::string> roiList, QRectF rectAllSelected,
                                       int current_imageset_id, std::vector<int> targetImageIds);
    // Deletes the component with its ROIs, their geometries and links, and
    // its states, in one transaction.
    void RemoveComponentRois(std::string roi_group_key);
    // Deletes the ROIs linked to the state (with geometries and links) in one
    // transaction; the states row itself is left to the STATES model.
    void RemoveStateRois(std::string component_key, std::string state_key, int row);
};

// Registers the argument types of the worker's queued signals (idempotent).
void registerAnnotateWorkerTypes();

// The picture's size read from its file header, (-1, -1) when unreadable.
QSize pictureSizeOf(const std::string& path);

// Whether a selection of that rectangle (image pixels) fits a picture of
// that size: its right and bottom edges may reach the width and height.
// An unreadable picture fits nothing.
bool selectionFitsPicture(const QRectF& selection, const QSize& pictureSize);

// The copy confirmation's message: total = the images of the list, targets =
// the images the copy goes to (the shown one left out), tooSmall = targets
// the selection does not fit.
QString copyRoiConfirmationText(int total, int targets, int tooSmall);

} // namespace oxel_gui
