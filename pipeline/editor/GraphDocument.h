#pragma once
#include "pipeline/editor/nodes/ConnectionId.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <vector>

// The stored form of a pipeline graph (the text in pipelines.pipeline_data):
//   {"nodes":[{"id":0,"internal-data":{"model-name":...,"type":...,...},
//              "position":{"x":..,"y":..}}, ...],
//    "connections":[{"inPortIndex":0,"intNodeId":1,"outNodeId":0,"outPortIndex":0}, ...]}
// "{}" is an empty graph. This layer knows nothing of the scene.

struct StoredNode
{
    unsigned id = 0;
    QJsonObject internalData;
    QPointF position;
};

struct StoredGraph
{
    std::vector<StoredNode> nodes;
    std::vector<ConnectionId> connections;
};

// Reads a document. False with a message for text that is not a JSON object,
// a node without a whole-number id, a repeated id or a connection that names
// a node the graph does not hold; out is left empty then.
bool parseGraphDocument(const QByteArray& text, StoredGraph* out, QString* error);
bool parseGraphDocument(const QJsonObject& document, StoredGraph* out, QString* error);

QJsonObject graphDocumentObject(const StoredGraph& graph);
// Compact UTF-8 JSON.
QByteArray writeGraphDocument(const StoredGraph& graph);

// The top-level object of a JSON text; an empty object (with a debug line)
// for text that does not parse or whose top level is not an object.
QJsonObject ObjectFromString(const QString& text);
