#pragma once
#include "models/wxImageContainer.h"
#include "server/DtoModels.h"

#include <QObject>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace oxel_train_gui {

using Http::DtoPredictionRoi;
using RoiKeyMap = std::unordered_map<std::string, std::string>;

// Stores the predicted ROIs of a prediction as one hidden ROI group of the
// predicted imageset, on the training screen's worker thread. Every storing
// first removes the hidden groups that earlier predictions left.
class TrainingWorker : public QObject
{
    Q_OBJECT
public:
    TrainingWorker() = default;

    // Set by the GUI thread when the user aborts the task; read between rows.
    std::atomic<bool> cancelRequested{false};
    // Key of the group the last completed storing made; "" when it made none.
    // Written on the worker thread, read on the GUI thread after
    // predictionIsReady.
    std::string predictionGroupKey;

    // Registers the types that cross between the GUI and the worker thread.
    static void registerMetaTypes();

signals:
    // By reference: a queued receiver gets its copy, nobody else pays for one.
    void predictionIsReady(const QMap<QString, QList<QList<QPointF>>>& imageRoisMap,
                           const std::vector<DtoPredictionRoi>& rois, const std::string& prediction_key, bool predGroup);
    void predictionProgress(double percent);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    // The answer of saveMispredictionsAsImageset for onSaveMispredictions.
    void mispredictionsSaved(int result);

public slots:
    // The maps are the screen's, emptied by it before the call and read by it
    // only after predictionIsReady.
    void onSetPrediction(const std::vector<DtoPredictionRoi>& rois,
                         std::unordered_map<std::string, std::string>* detection_roi_map,
                         std::unordered_map<std::string, std::string>* custom_info_map);
    // Copies the listed images into a new "_eval" imageset here, off the GUI
    // thread: each one's file, thumbnail and annotations are copied.
    void onSaveMispredictions(const std::vector<std::string>& imageKeys, const std::string& trainingImagesetKey);

private:
    void reportProgress(double done, double total);
    double m_lastReported = -1.0;
};

// The distinct image keys of the predictions in order of first appearance.
std::vector<std::string> distinctImageKeysOfPredictions(const std::vector<DtoPredictionRoi>& rois);
// The predictions of one image, in input order.
std::vector<DtoPredictionRoi> predictionsOfImage(const std::vector<DtoPredictionRoi>& rois, const std::string& imageKey);
// "#" and six lower-case hex digits; "#000000" for a text that is no colour;
// the next colour of the shared palette for an empty text.
std::string predictionStateColor(const std::string& classColor);
// The points and the geometry type ("rect" for an axis-parallel rectangle,
// else "poly") of a predicted region's WKT.
struct PredictedShape
{
    QList<QPointF> points;
    const char* type;
};
PredictedShape readPredictedShape(const std::string& wkt);
// The same answers by the general text readers, for any WKT.
std::string predictionGeometryTypeOfText(const std::string& wkt);
QList<QPointF> predictionPolygonOfText(const std::string& wkt);

// Removes every hidden ROI group with its ROIs, geometries, links and states
// in one transaction; false (rolled back) after a database error.
bool deleteHiddenRoiGroups();

} // namespace oxel_train_gui

Q_DECLARE_METATYPE(oxel_train_gui::RoiKeyMap*)
