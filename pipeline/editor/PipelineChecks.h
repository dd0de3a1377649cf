#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

class PipelineGraphModel;

// The checks a pipeline passes on its way out of the editor.

// The run check: the rules in order, stopping at the first that fails.
// On failure answers false with the notification text and its duration;
// shake is called for each node the rule points at.
struct RunCheckFailure
{
    QString text;
    int durationMs = 0;
};
bool checkPipelineForRun(const PipelineGraphModel& graph, const std::function<void(unsigned node)>& shake,
                         RunCheckFailure* failure);

// Whether every branch of a stored graph ends in an End Branch or Serial
// Number Branch node. Walks start at the targets of the branching nodes, or,
// without any, at the nodes nothing feeds; each node is walked once. On
// false, error holds the reason.
bool checkBranchTermination(const QByteArray& graphJson, QString* error);
