#pragma once
// Trainer-service replies: models, pending tasks, predicted ROIs, evaluation
// results and the state colours of a model.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <string>
#include <vector>

namespace Http {

struct DtoModel
{
    std::string key;
    std::string name;
    std::string model_type;
    std::string model_arch;
    double train_loss = 0.0;
    double train_acc = 0.0;
    double train_iou = 0.0;
    double train_map50 = 0.0;
    double val_map50 = 0.0;
    double val_loss = 0.0;
    double val_acc = 0.0;
    double val_iou = 0.0;
    std::string date;
};

struct DtoModelWithParams
{
    std::string key;
    std::string name;
    std::string model_type;
    std::string model_arch;
    std::string train_imageset_key;
    std::string imageset_name;
    std::string source_model_name;
    std::string train_roi_group_key;
    std::string task_key;
    double train_loss = 0.0;
    double train_acc = 0.0;
    double train_iou = 0.0;
    double train_map50 = 0.0;
    double val_map50 = 0.0;
    double val_loss = 0.0;
    double val_acc = 0.0;
    double val_iou = 0.0;
    int epoch = 0;
    int res_x = 0;
    int res_y = 0;
    bool tile_use = false;
    std::string date;
    std::vector<std::string> state_names; // first occurrence of each name kept
    bool is_retrainable = false;
};

struct DtoPendingTask
{
    int id = 0;
    std::string key;
    std::string type;
    std::string user_key;
    std::string model_type;
    std::string model_arch;
    std::string source_model_key;
    std::string imageset_key;
    std::string roi_group_key;
    int epoch = 0;
    int res_x = 0;
    int res_y = 0;
    int percentage = 0; // -1 when the reply has no percentage
    std::string status;
    std::string start_date;
};

struct DtoPredictionRoi
{
    int id = 0;
    std::string key;
    std::string task_key;
    std::string user_key;
    std::string wkt;
    std::string image_key;
    std::string class_name;
    std::string class_color;
    std::string detection_info;
};

struct DtoDatasetEvaluationResult
{
    int id = 0;
    std::string key;
    std::string task_key;
    std::string image_name;
    std::string image_key;
    std::string imageset_key;
    std::string roi_group_key;
    std::string model_key;
    std::string model_type;
    std::string model_arch;
    std::string image_info;
    double loss = 0.0;
    double iou = 0.0;
    double acc = 0.0;
    double map50 = 0.0;
    double final_metric = 0.0; // of the enclosing reply, request type 47 only
    std::string prediction_roi_key;
    QJsonObject prediction_softmax; // sent as a string holding an object
};

DtoModel ParseModel(const QByteArray& json);
std::vector<DtoModel> ParseModelList(const QJsonValue& value);

DtoModelWithParams ParseModelWithParams(const QByteArray& json);
std::vector<DtoModelWithParams> ParseModelWithParamsList(const QJsonValue& value);

DtoPendingTask ParsePendingTask(const QByteArray& json);
std::vector<DtoPendingTask> ParsePendingTaskList(const QJsonValue& value);

DtoPredictionRoi ParsePredictionRoi(const QByteArray& json);
std::vector<DtoPredictionRoi> ParsePredictionRoiList(const QJsonValue& value);

// final_metric stays 0. A text that does not parse writes
// "DatasetEvaluationResult: " + the parser's error to the standard output.
DtoDatasetEvaluationResult ParseDatasetEvaluationResult(const QByteArray& json);
// The reply object {final_metric, eval_data: [...]}.
std::vector<DtoDatasetEvaluationResult> ParseDatasetEvaluationWithFinalMetric(const QJsonValue& value);
// The reply array itself.
std::vector<DtoDatasetEvaluationResult> ParseDatasetEvaluationResultList(const QJsonValue& value);

// State name to colour text, one entry per member whose value is a string.
QMap<QString, QString> ParseStateColors(const QJsonValue& value);

} // namespace Http

Q_DECLARE_METATYPE(Http::DtoModel)
Q_DECLARE_METATYPE(Http::DtoModelWithParams)
Q_DECLARE_METATYPE(Http::DtoPendingTask)
Q_DECLARE_METATYPE(Http::DtoPredictionRoi)
Q_DECLARE_METATYPE(Http::DtoDatasetEvaluationResult)
