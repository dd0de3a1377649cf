/*
 * Decides whether a pipeline may leave the editor, through two separate checks.
 * checkPipelineForRun works on the live graph: a RunCheck copies node ids, types and link counts
 * once, then applies its rules in a fixed order, where later rules may lean on what earlier ones
 * established. checkBranchTermination works on stored JSON: it builds name and adjacency maps,
 * picks start nodes and walks from each with findDeadEnd.
 */
#include "pipeline/editor/PipelineChecks.h"

#include "pipeline/editor/PipelineGraphModel.h"
#include "server/RemoteLists.h"

#include <nodes/Node>
#include <nodes/NodeDataModel>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <map>
#include <set>
#include <vector>

namespace {

using NodeId = PipelineGraphModel::NodeId;

const QLatin1String kSource("SourceImagesetModel");
const QLatin1String kTarget("TargetImagesetModel");
const QLatin1String kDetection("DetectionModel");
const QLatin1String kSemseg("SemanticSegmentationModel");
const QLatin1String kClassification("ClassificationModel");
const QLatin1String kAnomaly("AnomalyDetectionModel");
const QLatin1String kEndBranch("EndBranchModel");

bool isAiModel(const QString& type)
{
    return type == kDetection || type == kSemseg || type == kClassification || type == kAnomaly;
}

bool knownKey(const std::vector<Http::DtoModelWithParams>& models, const std::string& key)
{
    for (const auto& m : models)
        if (m.key == key)
            return true;
    return false;
}

// Null means the type has no model list, and modelsKnown skips such nodes. The pointer leads into
// the global remoteModels, so nothing is copied.
const std::vector<Http::DtoModelWithParams>* modelsOf(const QString& type)
{
    if (type == kDetection)
        return &remoteModels.detection;
    if (type == kSemseg)
        return &remoteModels.semseg;
    if (type == kClassification)
        return &remoteModels.classification;
    if (type == kAnomaly)
        return &remoteModels.anomaly_detection;
    return nullptr;
}

// Keeps references to the graph and to shake, so it must not outlive either; checkPipelineForRun
// uses it as a temporary.
class RunCheck
{
public:
    RunCheck(const PipelineGraphModel& graph, const std::function<void(unsigned)>& shake)
        : m_graph(graph), m_shake(shake), m_ids(graph.allNodeIds())
    {
        for (NodeId id : m_ids) {
            m_types[id] = m_graph.nodeType(id);
            m_links[id] = static_cast<int>(m_graph.connections(id).size());
        }
    }

    bool run(RunCheckFailure* f)
    {
        auto fail = [f](const char* text, int ms) {
            f->text = QLatin1String(text);
            f->durationMs = ms;
            return false;
        };
        if (m_ids.empty())
            return fail("There is no node", 500);
        // Each connection is counted at both its ends, so one connection gives 2; the sum only
        // tells zero from some.
        int links = 0;
        for (NodeId id : m_ids)
            links += m_links[id];
        if (links == 0)
            return fail("There is no connection", 500);
        if (openPort(f))
            return false;
        int sources = 0;
        for (NodeId id : m_ids)
            sources += m_types[id] == kSource;
        if (sources != 1)
            return fail("Pipeline should have one source imageset", 500);
        if (!outputNamed())
            return fail("Output imageset is empty", 500);
        if (!statesSelected())
            return fail("At least one state should be selected", 500);
        if (!modelsKnown())
            return fail("A node references a deleted model. Please select a valid model.", 3000);
        if (!imagesetsKnown())
            return fail("Source imageset references a deleted imageset. Please select a valid imageset.", 3000);
        if (!sizeFiltersFed())
            return fail("The size filter shoud have a Detection or Semseg node as input", 500);
        if (!aiConnected())
            return fail("Not all AI related nodes connected to the output imageset", 500);
        if (!branchesNamed())
            return fail("End Branch names are not filled", 500);
        if (!branchNamesUnique())
            return fail("End Branch names are not unique", 500);
        return true;
    }

private:
    // True means an offending node was found, the reverse of the other rules. Links are compared
    // with In plus Out ports: a node with 1 input and 2 outputs needs 3 links, and with 2 it has
    // an open port.
    bool openPort(RunCheckFailure* f)
    {
        for (NodeId id : m_ids) {
            const int c = m_links[id];
            QtNodes::NodeDataModel* model = m_graph.node(id)->nodeDataModel();
            const int ports = static_cast<int>(model->nPorts(QtNodes::PortType::In) + model->nPorts(QtNodes::PortType::Out));
            // Tested before the target's exemption below, so an output imageset without links
            // still fails, while one with some links passes whatever its port count.
            if (c == 0) {
                m_shake(id);
                f->text = m_types[id] + QStringLiteral(" has no connection");
                f->durationMs = 2000;
                return true;
            }
            if (c == ports || m_types[id] == kTarget)
                continue;
            f->text = m_types[id] + QStringLiteral(" has an open port");
            f->durationMs = 2000;
            m_shake(id);
            return true;
        }
        return false;
    }

    QJsonObject data(NodeId id) const { return m_graph.internalData(id); }

    bool outputNamed() const
    {
        for (NodeId id : m_ids)
            if (m_types.at(id) == kTarget)
                return !data(id).value(QLatin1String("imageset-name")).toString().isEmpty();
        return true;
    }

    bool statesSelected()
    {
        for (NodeId id : m_ids) {
            const QString& type = m_types[id];
            if (type != kDetection && type != kSemseg)
                continue;
            const QJsonValue states = data(id).value(QLatin1String("states"));
            if (!states.isArray())
                continue;
            const QJsonArray list = states.toArray();
            // Counts the entries whose "checked" is false or missing. With three states and one
            // checked, 2 differs from 3 and the node passes; with none checked, 3 equals 3 and it
            // fails. An empty array fails too, since 0 equals 0.
            int unchecked = 0;
            for (const QJsonValue& entry : list)
                if (entry.isObject() && !entry.toObject().value(QLatin1String("checked")).toBool())
                    ++unchecked;
            if (unchecked == list.size()) {
                m_shake(id);
                return false;
            }
        }
        return true;
    }

    // Goes on after a miss, so all nodes with an unknown model shake in one pass. A missing
    // "model-key" is looked up as an empty string.
    bool modelsKnown()
    {
        bool ok = true;
        for (NodeId id : m_ids)
            if (const auto* models = modelsOf(m_types[id]))
                if (!knownKey(*models, data(id).value(QLatin1String("model-key")).toString().toStdString())) {
                    m_shake(id);
                    ok = false;
                }
        return ok;
    }

    bool imagesetsKnown()
    {
        bool ok = true;
        for (NodeId id : m_ids) {
            if (m_types[id] != kSource)
                continue;
            const std::string key = data(id).value(QLatin1String("imageset-key")).toString().toStdString();
            bool found = false;
            for (const auto& set : remoteImagesets)
                found = found || set.key == key;
            if (!found) {
                m_shake(id);
                ok = false;
            }
        }
        return ok;
    }

    // A filter passes when its input port 0 is fed by one of the types in isAiModel. The inNodeId
    // test is needed because connections(id) also lists the links that leave the filter.
    bool sizeFiltersFed()
    {
        bool ok = true;
        for (NodeId id : m_ids) {
            if (m_types[id] != QLatin1String("SizeFilterModel"))
                continue;
            bool fed = false;
            for (const ConnectionId& c : m_graph.connections(id))
                if (c.inNodeId == id && c.inPortIndex == 0 && isAiModel(m_types[c.outNodeId]))
                    fed = true;
            if (!fed) {
                m_shake(id);
                ok = false;
            }
        }
        return ok;
    }

    // openPort has passed by now, so outside the target a node's link count equals its port count,
    // and a count of 1 means a node with one port in total. Without a target the rule does not
    // apply.
    bool aiConnected()
    {
        bool hasTarget = false;
        for (NodeId id : m_ids)
            hasTarget = hasTarget || m_types[id] == kTarget;
        if (!hasTarget)
            return true;
        for (NodeId id : m_ids)
            if (m_types[id] != kSource && m_types[id] != kTarget && m_links[id] == 1)
                return false;
        return true;
    }

    bool branchesNamed()
    {
        for (NodeId id : m_ids)
            if (m_types[id] == kEndBranch && data(id).value(QLatin1String("branch-name")).toString().isEmpty()) {
                m_shake(id);
                return false;
            }
        return true;
    }

    // Names are compared exactly, so "A" and "a" count as different. No node is shaken for this
    // rule.
    bool branchNamesUnique()
    {
        QSet<QString> seen;
        for (NodeId id : m_ids) {
            if (m_types[id] != kEndBranch)
                continue;
            const QString name = data(id).value(QLatin1String("branch-name")).toString();
            if (name.isEmpty())
                continue;
            if (seen.contains(name))
                return false;
            seen.insert(name);
        }
        return true;
    }

    const PipelineGraphModel& m_graph;
    const std::function<void(unsigned)>& m_shake;
    std::vector<NodeId> m_ids;
    std::map<NodeId, QString> m_types;
    std::map<NodeId, int> m_links;
};

using Adjacency = std::map<long long, std::vector<long long>>;
using Names = std::map<long long, QString>;

// True when every path from the node ends at a terminal node. A node whose
// paths are known to end well is not walked again: a node two branches
// reach is walked once, with the same answers as walking it per branch.
bool findDeadEnd(long long node, const Adjacency& adjacency, const Names& names, std::set<long long>& path,
                 std::set<long long>& done)
{
    const auto name = names.find(node);
    const QString model = name == names.end() ? QString() : name->second;
    // Tested first, so a terminal node ends the walk even if it has outgoing connections, and is
    // not refused for having none.
    if (model == QLatin1String("EndBranchModel") || model == QLatin1String("SerialBranchModel"))
        return true;
    // path holds the nodes from the start down to this one. Meeting one again, as in 1 to 2 to 1,
    // is a loop, and without this test the recursion would not end.
    if (path.count(node)) {
        qDebug() << "Cycle detected at node ID:" << node;
        return false;
    }
    // If 1 feeds 2 and 3 and both feed 4, the walk through 2 puts 4 in done and the walk through 3
    // stops here. A node enters done after all its targets have passed.
    if (done.count(node))
        return true;
    const auto targets = adjacency.find(node);
    if (targets == adjacency.end()) {
        qDebug() << "Invalid dead end detected at node ID:" << node;
        qDebug() << "Type:" << model;
        return false;
    }
    path.insert(node);
    for (long long next : targets->second)
        if (!findDeadEnd(next, adjacency, names, path, done)) {
            path.erase(node);
            return false;
        }
    path.erase(node);
    done.insert(node);
    return true;
}

long long integer(const QJsonValue& v)
{
    return static_cast<long long>(v.toDouble());
}

} // namespace

// shake is called without a test for emptiness, so it must hold a callable, or std::function
// throws at the first shaken node. failure may be null; the result then goes to a local.
bool checkPipelineForRun(const PipelineGraphModel& graph, const std::function<void(unsigned)>& shake,
                         RunCheckFailure* failure)
{
    RunCheckFailure ignored;
    return RunCheck(graph, shake).run(failure ? failure : &ignored);
}

bool checkBranchTermination(const QByteArray& graphJson, QString* error)
{
    error->clear();
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(graphJson, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("JSON Parse Error: %1").arg(parse.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("JSON is not a valid object.");
        return false;
    }
    const QJsonObject root = doc.object();
    Names names;
    for (const QJsonValue& v : root.value(QLatin1String("nodes")).toArray()) {
        const QJsonObject node = v.toObject();
        names[integer(node.value(QLatin1String("id")))] =
            node.value(QLatin1String("internal-data")).toObject().value(QLatin1String("model-name")).toString();
    }
    Adjacency adjacency;
    std::set<long long> fed;
    std::vector<long long> starts;
    std::set<long long> startSet;
    for (const QJsonValue& v : root.value(QLatin1String("connections")).toArray()) {
        const QJsonObject c = v.toObject();
        const long long a = integer(c.value(QLatin1String("outNodeId")));
        const long long b = integer(c.value(QLatin1String("intNodeId")));
        adjacency[a].push_back(b);
        fed.insert(b);
        // The count test keeps operator[] from adding an empty name for an id that is not among
        // the nodes; such an entry would become a start in the fallback loop below.
        const QString model = names.count(a) ? names[a] : QString();
        if ((model == QLatin1String("ForkModel") || model == QLatin1String("StateConditionModel")) && startSet.insert(b).second)
            starts.push_back(b);
    }
    if (starts.empty()) {
        qDebug() << "No branching models found. Checking pipeline termination from source nodes.";
        // With 0 feeding 1 and 1 feeding 2, node 0 is the only start, and the check passes if 2 is
        // terminal. An empty graph has no starts and passes.
        for (const auto& [id, name] : names)
            if (!fed.count(id))
                starts.push_back(id);
        if (starts.empty())
            return true;
    }
    // done is shared between the starts because a node's paths end the same way whichever start
    // led there; path is fresh because it describes a single walk.
    std::set<long long> done;
    for (long long start : starts) {
        std::set<long long> path;
        if (!findDeadEnd(start, adjacency, names, path, done)) {
            *error = QStringLiteral("Not all the paths terminate at an End Branch node.");
            return false;
        }
    }
    return true;
}
