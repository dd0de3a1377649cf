#pragma once
#include <QJsonObject>
#include <QString>

#include <vector>

// What opening a stored graph does to its document before the editor loads it.

// Renames the old model names of the nodes ("ResizeFactorModel" and the
// like) where a node's "internal-data"."model-name" holds them, and nowhere
// else, so parameter texts stay as typed. Answers how many were renamed.
int renameOldModelNames(QJsonObject* document);

// Whether a node still bears the model name that is no longer supported.
bool hasOutdatedNodes(const QJsonObject& document);

// The State Condition nodes with a connection from an output port beyond
// their states, each once, in the order of "nodes".
std::vector<unsigned> findBrokenStateConditionNodes(const QJsonObject& document);
