#pragma once
#include "models/wxImageContainer.h"
#include "server/DtoModels.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace oxel_train_gui {

using Http::DtoPredictionRoi;
using RoiKeyMap = std::unordered_map<std::string, std::string>;

// What one storing needs of the process-wide prediction context and of the
// signed-in user, taken by value on the GUI thread when the storing is asked
// for: the worker never reads those values while the GUI thread may write them.
struct PredictionJob
{
    int run = 0;               // the page's run number, handed back with the result
    std::string imagesetKey;   // predictionImagesetKey
    std::string name;          // predictionName; "" means the imageset's name
    std::string modelType;     // predictionModelType
    std::string userKey;       // the signed-in user's key, for the rows
    // The values as they stand now; call it on the GUI thread.
    static PredictionJob ofCurrentPrediction(int run);
};

// What the worker filled for one storing, handed to the GUI thread with
// predictionIsReady: the worker keeps nothing of it afterwards.
struct StoredPrediction
{
    int run = 0;
    RoiKeyMap detectionRoiMap; // new local ROI key to the predicted ROI's key
    RoiKeyMap customInfoMap;   // new local ROI key to its detection_info
    std::string name;          // the group's name as asked (the imageset's when none was given)
};
using StoredPredictionPtr = std::shared_ptr<StoredPrediction>;

// Stores the predicted ROIs of a prediction as one hidden ROI group of the
// predicted imageset, on the training screen's worker thread. Every storing
// first removes the hidden groups that earlier predictions left.
class TrainingWorker : public QObject
{
    Q_OBJECT
public:
    TrainingWorker() = default;

    // Set by the GUI thread when the user aborts the task or logs out; read
    // between rows. A storing asked for while it is set stores nothing.
    std::atomic<bool> cancelRequested{false};
    // Key of the group the last completed storing made; "" when it made none.
    // The worker's own: the GUI thread gets it with predictionIsReady.
    std::string predictionGroupKey;

    // Storings asked for and not yet ended (the GUI thread counts one up
    // before it asks; the worker counts it down when the storing ends,
    // whichever way).
    std::atomic<int> pendingStorings{0};
    // Waits up to ms milliseconds for no storing to be pending; true when none is.
    bool waitUntilIdle(int ms);

    // Registers the types that cross between the GUI and the worker thread.
    static void registerMetaTypes();

signals:
    // By reference: a queued receiver gets its copy, nobody else pays for one.
    void predictionIsReady(const QMap<QString, QList<QList<QPointF>>>& imageRoisMap,
                           const std::vector<DtoPredictionRoi>& rois, const std::string& prediction_key, bool predGroup,
                           const oxel_train_gui::StoredPredictionPtr& stored);
    void predictionProgress(double percent);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    // The answer of saveMispredictionsAsImageset for onSaveMispredictions.
    void mispredictionsSaved(int result);

public slots:
    void onSetPrediction(const std::vector<DtoPredictionRoi>& rois, const oxel_train_gui::PredictionJob& job);
    // Copies the listed images into a new "_eval" imageset here, off the GUI
    // thread: each one's file, thumbnail and annotations are copied, the
    // rows owned by userKey.
    void onSaveMispredictions(const std::vector<std::string>& imageKeys, const std::string& trainingImagesetKey,
                              const std::string& userKey);

private:
    void store(const std::vector<DtoPredictionRoi>& rois, const PredictionJob& job);
    void reportProgress(double done, double total);
    double m_lastReported = -1.0;
    std::mutex m_idleMutex;
    std::condition_variable m_idle;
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

Q_DECLARE_METATYPE(oxel_train_gui::PredictionJob)
Q_DECLARE_METATYPE(oxel_train_gui::StoredPredictionPtr)
