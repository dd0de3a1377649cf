#pragma once
#include <QByteArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace Http {

// The body of an add-task request: the union of every task's parameters.
// Each member is written under its own name; taskRequestToJson writes the
// common ones always and the others by model type and operation type.
struct DtoTaskRequest
{
    std::string key;            // the new task's key (newKey)
    std::string operation_type; // "train", "retrain", "pred", ...
    std::string model_type;     // "detection", "classification", "semseg", "anomaly_detection", "genai", "pipeline", ...
    std::string model_name;
    std::string model_arch;
    std::string model_key;
    std::string imageset_key;
    std::string roi_group_key;
    int epoch = 0;
    int res_x = 0;
    int res_y = 0;
    bool tile_use = false;
    bool best_model_use = false;
    bool stratified_splitting = false;
    double lr = 0;
    double momentum = 0;
    double weight_decay = 0;
    std::string state_colors;   // "name;#rrggbb,name;#rrggbb"
    std::vector<std::string> defect_name_list;
    std::string defect_description;
    std::string output_dataset_name;
    int output_image_count = 0;
    int num_defects_per_img = 0;
    QJsonObject pipeline;
    bool genai_preserve_color = false;
    bool genai_use_scale = false;
    int genai_defect_scale = 0;
    int genai_token_count = 0;
    bool genai_preprocessing = false;
    double genai_cdf_matching_alpha = 0;
};

// The UTF-8 JSON text of the request: indented by four blanks, keys sorted.
QByteArray taskRequestToJson(DtoTaskRequest request);

} // namespace Http

using Http::DtoTaskRequest;
using Http::taskRequestToJson;
