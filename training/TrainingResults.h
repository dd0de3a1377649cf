#pragma once
#include "server/DtoModels.h"
#include "training/TrainingParts.h"

#include <QModelIndex>
#include <QObject>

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
    void showTrainingEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);
    void showPredictionEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);

    TrainingParts& m_parts;
    bool m_savingMispredictions = false;
};

} // namespace oxel_train_gui
