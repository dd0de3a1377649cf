/*
 * Works on a stored graph's JSON: one pass rewrites old model names in place, and two read-only
 * checks look for nodes with an unsupported model and for state conditions with connections past
 * their states. The checks share a helper that reads the nested model name. Nodes and connections
 * whose fields are missing or mistyped are mostly passed over instead of raising an error.
 */
#include "pipeline/editor/screen/PipelineOpening.h"

#include <QJsonArray>

#include <map>

namespace {

// Old name first, new name second. No new name is also an old one, so a second run changes
// nothing.
const char* const kRenames[][2] = {
    {"ResizeFactorModel", "ResizeScaleModel"},
    {"CropEdgesModel", "CropVariableModel"},
    {"CropBorderModel", "CropAllSidesModel"},
    {"AnomalyModel", "AnomalyDetectionModel"},
};

QString modelName(const QJsonValue& node)
{
    return node.toObject().value(QLatin1String("internal-data")).toObject().value(QLatin1String("model-name")).toString();
}

bool wholeNumber(const QJsonValue& v, unsigned* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Takes 0 to 4294967295 without a fraction: 7 passes, while 7.5 and -1 fail and leave out
    // untouched.
    if (d < 0 || d != static_cast<double>(static_cast<long long>(d)) || d > 4294967295.0)
        return false;
    *out = static_cast<unsigned>(d);
    return true;
}

} // namespace

int renameOldModelNames(QJsonObject* document)
{
    const QLatin1String nodesKey("nodes"), dataKey("internal-data"), nameKey("model-name");
    if (!document->value(nodesKey).isArray())
        return 0;
    QJsonArray nodes = document->value(nodesKey).toArray();
    int renamed = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        QJsonObject data = node.value(dataKey).toObject();
        const QString name = data.value(nameKey).toString();
        for (const auto& pair : kRenames) {
            if (name == QLatin1String(pair[0])) {
                // The Qt JSON objects here are copies, so the change is written back level by
                // level: data into node, node into nodes, and nodes into the document at the end.
                data.insert(nameKey, QLatin1String(pair[1]));
                node.insert(dataKey, data);
                nodes.replace(i, node);
                ++renamed;
                break;
            }
        }
    }
    if (renamed)
        document->insert(nodesKey, nodes);
    return renamed;
}

bool hasOutdatedNodes(const QJsonObject& document)
{
    for (const QJsonValue& node : document.value(QLatin1String("nodes")).toArray())
        if (modelName(node) == QLatin1String("ResizeToSideModel"))
            return true;
    return false;
}

std::vector<unsigned> findBrokenStateConditionNodes(const QJsonObject& document)
{
    std::map<unsigned, int> stateCounts;  // node id -> its states
    std::vector<unsigned> order;
    for (const QJsonValue& value : document.value(QLatin1String("nodes")).toArray()) {
        const QJsonObject node = value.toObject();
        unsigned id = 0;
        if (!wholeNumber(node.value(QLatin1String("id")), &id) || modelName(node) != QLatin1String("StateConditionModel"))
            continue;
        const QJsonValue states = node.value(QLatin1String("internal-data")).toObject().value(QLatin1String("states"));
        // A node without a states array counts 0 states. emplace keeps the first entry for a
        // repeated id, so order lists it once.
        if (stateCounts.emplace(id, states.isArray() ? states.toArray().size() : 0).second)
            order.push_back(id);
    }
    std::map<unsigned, bool> broken;
    for (const QJsonValue& value : document.value(QLatin1String("connections")).toArray()) {
        const QJsonObject c = value.toObject();
        unsigned out = 0, port = 0;
        if (!wholeNumber(c.value(QLatin1String("outNodeId")), &out) || !wholeNumber(c.value(QLatin1String("outPortIndex")), &port))
            continue;
        // Ports count from 0: with 3 states, ports 0 to 2 fit and port 3 marks the node broken.
        auto it = stateCounts.find(out);
        if (it != stateCounts.end() && static_cast<int>(port) >= it->second)
            broken[out] = true;
    }
    std::vector<unsigned> result;
    // Walks order, since the map would give the ids sorted by value.
    for (unsigned id : order)
        if (broken.count(id))
            result.push_back(id);
    return result;
}
