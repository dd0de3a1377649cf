/*
 * Builds the JSON text of an add-task request by writing the shared members first and then only
 * those further members that the model type, and for "genai" also the operation type, calls for.
 */
#include "server/TaskRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace Http {

// The bytes are read as UTF-8.
static QJsonValue text(const std::string& s)
{
    return QString::fromStdString(s);
}

QByteArray taskRequestToJson(DtoTaskRequest r)
{
    QJsonObject o;
    o["key"] = text(r.key);
    o["operation_type"] = text(r.operation_type);
    o["model_type"] = text(r.model_type);
    o["model_name"] = text(r.model_name);
    o["model_arch"] = text(r.model_arch);
    o["imageset_key"] = text(r.imageset_key);
    o["roi_group_key"] = text(r.roi_group_key);
    o["epoch"] = r.epoch;
    o["res_x"] = r.res_x;
    o["res_y"] = r.res_y;
    o["stratified_splitting"] = r.stratified_splitting;
    o["lr"] = r.lr;
    o["momentum"] = r.momentum;
    o["weight_decay"] = r.weight_decay;
    o["model_key"] = text(r.model_key);
    o["state_colors"] = text(r.state_colors);

    const std::string& type = r.model_type;
    // The two type tests overlap: "semseg" gets both tile_use and best_model_use, "detection" only
    // the first, "classification" only the second. A key that does not apply is left out, not sent
    // with its default.
    if (type == "detection" || type == "semseg" || type == "anomaly_detection")
        o["tile_use"] = r.tile_use;
    if (type == "classification" || type == "semseg")
        o["best_model_use"] = r.best_model_use;
    if (type == "genai") {
        QJsonArray names;
        for (const std::string& n : r.defect_name_list)
            names.append(text(n));
        // Written even when there are no names, as an empty array.
        o["defect_name_list"] = names;
        o["defect_description"] = text(r.defect_description);
        // For "genai" with another operation, such as "retrain", neither branch runs and only the
        // defect names and description are added.
        if (r.operation_type == "train") {
            o["genai_token_count"] = r.genai_token_count;
            o["genai_preprocessing"] = r.genai_preprocessing;
        } else if (r.operation_type == "pred") {
            o["output_dataset_name"] = text(r.output_dataset_name);
            o["output_image_count"] = r.output_image_count;
            o["num_defects_per_img"] = r.num_defects_per_img;
            o["genai_preserve_color"] = r.genai_preserve_color;
            o["genai_use_scale"] = r.genai_use_scale;
            o["genai_defect_scale"] = r.genai_defect_scale;
            o["genai_cdf_matching_alpha"] = r.genai_cdf_matching_alpha;
        }
    }
    if (type == "pipeline")
        o["pipeline"] = r.pipeline;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace Http
