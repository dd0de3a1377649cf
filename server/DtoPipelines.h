#pragma once
// Replies about pipeline runs, stored pipelines, custom nodes and learned
// defects. Their lists skip elements that are not objects.
#include <QJsonValue>
#include <QMetaType>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <string>
#include <vector>

namespace Http {

struct DtoPipelineResult
{
    std::string result;
    std::string inference_type;
    std::string inference_task_key;
    std::string inference_imageset_key;
};

struct DtoCustomNodeHistory
{
    std::string type; // "INITIAL", "REFINE", "MANUAL_EDIT"
    int index = 0;
    std::string prompt;
    std::string timestamp;
    std::string code_snapshot;
};

struct DtoCustomNode
{
    std::string name;
    std::string prompt;
    std::string code;
    std::string timestamp;
    std::vector<DtoCustomNodeHistory> history;
};

struct DtoDefectGenAI
{
    std::string defect_key;
    std::string defect_name;
    std::string defect_description;
    std::string creator;
    std::string user_name;
    std::string date;
    std::string source_imageset_key;
    int default_size = 50;
    int max_size = 50;
    QImage thumbnail; // null when absent or not an image
};

DtoPipelineResult ParsePipelineResult(const QJsonValue& value);
std::vector<std::string> ParsePipelineNames(const QJsonValue& value);
QString ParseGeneratedCode(const QJsonValue& value);
QVector<DtoCustomNode> ParseCustomNodeList(const QJsonValue& value);
// Safe on any thread (the thumbnails are QImages).
std::vector<DtoDefectGenAI> ParseDefectGenAIList(const QJsonValue& value);

} // namespace Http

Q_DECLARE_METATYPE(Http::DtoPipelineResult)
Q_DECLARE_METATYPE(Http::DtoCustomNodeHistory)
Q_DECLARE_METATYPE(Http::DtoCustomNode)
Q_DECLARE_METATYPE(Http::DtoDefectGenAI)
