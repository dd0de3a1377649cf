/*
 * Reads models, tasks, prediction regions, evaluation results and state colours from JSON. The
 * single-record readers take raw text, and the list readers pass them to standardList or
 * strictList to run on the elements. Evaluation data has a second route, in which one metric from
 * the enclosing object is copied into each record. Beyond plain copying, the code drops repeated
 * state names, marks missing progress and unpacks JSON nested in a string.
 */
#include "server/DtoModels.h"

#include "server/JsonRead.h"

#include <QDebug>
#include <QJsonDocument>

namespace Http {

using namespace Json;

DtoModel ParseModel(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoModel m;
    m.key = text(o.value("key"));
    m.name = text(o.value("name"));
    m.model_type = text(o.value("model_type"));
    m.model_arch = text(o.value("model_arch"));
    // Works on the object and fills the metrics directly in the record; ParseModelWithParams uses
    // it in the same way for its own type.
    readTrainingMetrics(o, m);
    m.date = text(o.value("date"));
    return m;
}

std::vector<DtoModel> ParseModelList(const QJsonValue& value)
{
    return standardList<DtoModel>(value, &ParseModel);
}

// Reads a model along with its training settings. The state names come out without repeats, in the
// order of their first appearance.
DtoModelWithParams ParseModelWithParams(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoModelWithParams m;
    m.key = text(o.value("key"));
    m.name = text(o.value("name"));
    m.model_type = text(o.value("model_type"));
    m.model_arch = text(o.value("model_arch"));
    m.train_imageset_key = text(o.value("train_imageset_key"));
    m.imageset_name = text(o.value("imageset_name"));
    m.source_model_name = text(o.value("source_model_name"));
    m.train_roi_group_key = text(o.value("train_roi_group_key"));
    m.task_key = text(o.value("task_key"));
    readTrainingMetrics(o, m);
    m.epoch = integer(o.value("epoch"));
    m.res_x = integer(o.value("res_x"));
    m.res_y = integer(o.value("res_y"));
    m.tile_use = flag(o.value("tile_use"));
    m.date = text(o.value("date"));
    // A linear search is made for each name, which suits short lists. For ["ok", "ng", "ok"] the
    // third name is found again, so state_names ends as ["ok", "ng"] and one debug line names the
    // model.
    for (const QJsonValue& e : arrayOf(o.value("state_names"))) {
        std::string name = text(e);
        bool seen = false;
        for (const std::string& s : m.state_names)
            if (s == name) {
                seen = true;
                break;
            }
        if (seen)
            qDebug().noquote() << "!!!!!Duplicate states " << QString::fromStdString(m.name);
        else
            m.state_names.push_back(std::move(name));
    }
    m.is_retrainable = flag(o.value("is_retrainable"));
    return m;
}

std::vector<DtoModelWithParams> ParseModelWithParamsList(const QJsonValue& value)
{
    return standardList<DtoModelWithParams>(value, &ParseModelWithParams);
}

// Tells a task without progress from one at the start: a missing percentage becomes -1, while a
// sent 0 stays 0.
DtoPendingTask ParsePendingTask(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoPendingTask t;
    t.id = integer(o.value("id"));
    t.key = text(o.value("key"));
    t.type = text(o.value("type"));
    t.user_key = text(o.value("user_key"));
    t.model_type = text(o.value("model_type"));
    t.model_arch = text(o.value("model_arch"));
    t.source_model_key = text(o.value("source_model_key"));
    t.imageset_key = text(o.value("imageset_key"));
    t.roi_group_key = text(o.value("roi_group_key"));
    t.epoch = integer(o.value("epoch"));
    t.res_x = integer(o.value("res_x"));
    t.res_y = integer(o.value("res_y"));
    // Tests for presence, not for the value, so a member that is there but null still goes through
    // integer().
    t.percentage = o.contains("percentage") ? integer(o.value("percentage")) : -1;
    t.status = text(o.value("status"));
    t.start_date = text(o.value("start_date"));
    return t;
}

std::vector<DtoPendingTask> ParsePendingTaskList(const QJsonValue& value)
{
    // An empty list ends the followed task: only a real list may say so.
    return strictList<DtoPendingTask>(value, &ParsePendingTask);
}

DtoPredictionRoi ParsePredictionRoi(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoPredictionRoi p;
    p.id = integer(o.value("id"));
    p.key = text(o.value("key"));
    p.task_key = text(o.value("task_key"));
    p.user_key = text(o.value("user_key"));
    p.wkt = text(o.value("wkt"));
    p.image_key = text(o.value("image_key"));
    p.class_name = text(o.value("class_name"));
    p.class_color = text(o.value("class_color"));
    p.detection_info = text(o.value("detection_info"));
    return p;
}

std::vector<DtoPredictionRoi> ParsePredictionRoiList(const QJsonValue& value)
{
    return standardList<DtoPredictionRoi>(value, &ParsePredictionRoi);
}

// Leaves final_metric at its default, since that number belongs to the whole evaluation and not to
// a single element.
DtoDatasetEvaluationResult ParseDatasetEvaluationResult(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json, "DatasetEvaluationResult: ");
    DtoDatasetEvaluationResult r;
    r.id = integer(o.value("id"));
    r.key = text(o.value("key"));
    r.task_key = text(o.value("task_key"));
    r.image_name = text(o.value("image_name"));
    r.image_key = text(o.value("image_key"));
    r.imageset_key = text(o.value("imageset_key"));
    r.roi_group_key = text(o.value("roi_group_key"));
    r.model_key = text(o.value("model_key"));
    r.model_type = text(o.value("model_type"));
    r.model_arch = text(o.value("model_arch"));
    r.image_info = text(o.value("image_info"));
    r.loss = real(o.value("loss"));
    r.iou = real(o.value("iou"));
    r.acc = real(o.value("acc"));
    r.map50 = real(o.value("map50"));
    r.prediction_roi_key = text(o.value("prediction_roi_key"));
    // The member arrives as a string that itself contains JSON, so it is parsed a second time. Any
    // other kind of value leaves prediction_softmax as it was constructed.
    const QJsonValue softmax = o.value("prediction_softmax");
    if (softmax.isString())
        r.prediction_softmax = objectFromText(softmax.toString().toUtf8());
    return r;
}

// Expects an object with final_metric beside an eval_data array, and returns one record per array
// element in the same order. With a final_metric of 0.9 and three elements, all three records hold
// 0.9.
std::vector<DtoDatasetEvaluationResult> ParseDatasetEvaluationWithFinalMetric(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    const double finalMetric = real(o.value("final_metric"));
    std::vector<DtoDatasetEvaluationResult> out;
    const QJsonArray data = arrayOf(o.value("eval_data"));
    out.reserve(static_cast<size_t>(data.size()));
    for (const QJsonValue& e : data) {
        // The single-record reader takes text, so the element is written back to JSON first. That
        // costs a second parse per element but keeps the member list in one place.
        DtoDatasetEvaluationResult r = ParseDatasetEvaluationResult(textOf(objectOf(e)));
        r.final_metric = finalMetric;
        out.push_back(std::move(r));
    }
    return out;
}

// For a plain array without the enclosing object; the records come back without a final metric.
std::vector<DtoDatasetEvaluationResult> ParseDatasetEvaluationResultList(const QJsonValue& value)
{
    return standardList<DtoDatasetEvaluationResult>(value, &ParseDatasetEvaluationResult);
}

// Maps each member name to its string value. The QMap orders the result by name, whatever the
// order in the reply.
QMap<QString, QString> ParseStateColors(const QJsonValue& value)
{
    QMap<QString, QString> out;
    const QJsonObject o = objectOf(value);
    // Members whose value is not a string are skipped, so a state can be absent from the map and a
    // lookup must allow for that.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    return out;
}

} // namespace Http
