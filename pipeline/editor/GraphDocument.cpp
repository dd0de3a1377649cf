/*
 * Turns the stored text of a graph into plain node and connection records and back. Text enters
 * the byte overload of parseGraphDocument, which settles syntax and the top-level type, then the
 * object overload, which checks ids and collects the records. Nodes are read before connections
 * because connection ends are checked against the node ids. Writing goes the other way, from
 * records to an object to text, under the same key names.
 */
#include "pipeline/editor/GraphDocument.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <set>

namespace {

// Accepts a JSON number that fits a 32-bit unsigned exactly: 3 and 3.0 pass, while 2.5, -1,
// 4294967296 and the string "3" do not. out is written on success alone.
bool wholeNumber(const QJsonValue& v, unsigned* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast because converting an out-of-range double to unsigned is
    // undefined in C++.
    if (d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return false;
    *out = static_cast<unsigned>(d);
    return true;
}

} // namespace

bool parseGraphDocument(const QByteArray& text, StoredGraph* out, QString* error)
{
    *out = StoredGraph{};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The pipeline graph is not valid JSON (%1 at offset %2).")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("The pipeline graph is not a JSON object.");
        return false;
    }
    return parseGraphDocument(doc.object(), out, error);
}

bool parseGraphDocument(const QJsonObject& document, StoredGraph* out, QString* error)
{
    // Records gather here and move to out at the end, so a document that fails halfway hands over
    // no partial graph.
    StoredGraph graph;
    std::set<unsigned> ids;
    // A missing "nodes" reads as an empty array, which is why "{}" parses; a missing position
    // likewise becomes 0,0.
    for (const QJsonValue& v : document.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject n = v.toObject();
        StoredNode node;
        if (!wholeNumber(n.value(QStringLiteral("id")), &node.id)) {
            *error = QStringLiteral("A node of the pipeline graph has no valid id.");
            return false;
        }
        if (!ids.insert(node.id).second) {
            *error = QStringLiteral("Node %1 appears twice in the pipeline graph.").arg(node.id);
            return false;
        }
        node.internalData = n.value(QStringLiteral("internal-data")).toObject();
        const QJsonObject p = n.value(QStringLiteral("position")).toObject();
        node.position = QPointF(p.value(QStringLiteral("x")).toDouble(), p.value(QStringLiteral("y")).toDouble());
        graph.nodes.push_back(std::move(node));
    }
    for (const QJsonValue& v : document.value(QStringLiteral("connections")).toArray()) {
        const QJsonObject c = v.toObject();
        ConnectionId id;
        // The stored key is spelled "intNodeId". graphDocumentObject and checkBranchTermination
        // use the same spelling, so changing it in one place would break the reading of saved
        // graphs.
        if (!wholeNumber(c.value(QStringLiteral("outNodeId")), &id.outNodeId)
            || !wholeNumber(c.value(QStringLiteral("intNodeId")), &id.inNodeId)
            || !wholeNumber(c.value(QStringLiteral("outPortIndex")), &id.outPortIndex)
            || !wholeNumber(c.value(QStringLiteral("inPortIndex")), &id.inPortIndex)) {
            *error = QStringLiteral("A connection of the pipeline graph lacks its node ids or port indexes.");
            return false;
        }
        for (unsigned n : {id.outNodeId, id.inNodeId})
            if (!ids.count(n)) {
                *error = QStringLiteral("A connection of the pipeline graph names node %1, which the graph does not hold.")
                             .arg(n);
                return false;
            }
        graph.connections.push_back(id);
    }
    *out = std::move(graph);
    return true;
}

QJsonObject graphDocumentObject(const StoredGraph& graph)
{
    QJsonArray nodes;
    for (const StoredNode& n : graph.nodes) {
        QJsonObject node;
        // QJsonValue has no constructor for unsigned int; widening to qint64 selects one and keeps
        // ids above 2147483647 positive.
        node.insert(QStringLiteral("id"), static_cast<qint64>(n.id));
        node.insert(QStringLiteral("internal-data"), n.internalData);
        QJsonObject position;
        position.insert(QStringLiteral("x"), n.position.x());
        position.insert(QStringLiteral("y"), n.position.y());
        node.insert(QStringLiteral("position"), position);
        nodes.append(node);
    }
    QJsonArray connections;
    for (const ConnectionId& c : graph.connections) {
        QJsonObject connection;
        connection.insert(QStringLiteral("inPortIndex"), static_cast<qint64>(c.inPortIndex));
        connection.insert(QStringLiteral("intNodeId"), static_cast<qint64>(c.inNodeId));
        connection.insert(QStringLiteral("outNodeId"), static_cast<qint64>(c.outNodeId));
        connection.insert(QStringLiteral("outPortIndex"), static_cast<qint64>(c.outPortIndex));
        connections.append(connection);
    }
    QJsonObject document;
    document.insert(QStringLiteral("connections"), connections);
    document.insert(QStringLiteral("nodes"), nodes);
    return document;
}

QByteArray writeGraphDocument(const StoredGraph& graph)
{
    return QJsonDocument(graphDocumentObject(graph)).toJson(QJsonDocument::Compact);
}

// Both failures give the same result as the text "{}", so a caller cannot tell them apart from the
// return value.
QJsonObject ObjectFromString(const QString& text)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qDebug() << "ObjectFromString Invalid JSON..." << text;
        return QJsonObject();
    }
    if (!doc.isObject()) {
        qDebug() << "Document is not an object";
        return QJsonObject();
    }
    return doc.object();
}
