#pragma once
#include "server/DtoModels.h"
#include "training/TrainingParts.h"

#include <QModelIndex>
#include <QObject>

#include <string>
#include <vector>

namespace oxel_train_gui {

// What a finished task leaves: a training's evaluation on the EVALUATION
// tab (its rows lead to the annotation screen and its mispredictions can be
// saved as an imageset), and a prediction's results on the PREDICTION tab,
// whose page hands its notices and task buttons to the screen.
class TrainingResults : public QObject
{
    Q_OBJECT
public:
    explicit TrainingResults(TrainingParts& parts);

    // The results of a followed task are asked for on a client of their
    // own, made for that task: what it answers (or how it fails) is that
    // task's, and the end of the task drops what is still on its way.
    // A training's evaluation (request 47).
    void requestTrainingEvaluation(const std::string& taskKey);
    // A prediction's evaluation data and predicted regions (48 and 46).
    void requestPredictionResults(const std::string& taskKey);
    // A pipeline run of the pipeline screen has ended: its results on the
    // PREDICTION page.
    void showPipelineResults(const std::string& taskKey, const std::string& userKey, const std::string& imagesetKey);
    void dropResults();

public slots:
    void slotGetDatasetEvaluationResults(std::vector<Http::DtoDatasetEvaluationResult> dataset_eval_results);
    void slotAnnotateImage(QModelIndex index);
    // The EVALUATION tab's save button: the listed images go into a new
    // "_eval" imageset, copied by the worker while the screen is locked.
    void slotSaveMispredictions();
    void slotMispredictionsSaved(int result);
    // The PREDICTION page shows a finished prediction; hasRois tells whether
    // anything was predicted.
    void slotCompletePrediction(bool hasRois);

private:
    void connectPredictionPage();
    // A new client for the results of a task of that kind, in place of the last.
    Http::HttpConnectionManager* newResultsClient(FollowedTask kind);
    void resultsFailed(const std::string& message);
    void showTrainingEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);
    void showPredictionEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);

    TrainingParts& m_parts;
    Http::HttpConnectionManager* m_resultsClient = nullptr;
    // The kind of task whose results the client asks for.
    FollowedTask m_resultsKind = FollowedTask::None;
    bool m_savingMispredictions = false;
};

} // namespace oxel_train_gui
