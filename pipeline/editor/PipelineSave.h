#pragma once
#include "storage/PipelineRows.h"

#include <QByteArray>

// Stores a graph document into the open pipeline's row. modified clears the
// executed mark (the graph changed since it was last sent); otherwise
// executed sets it; with neither the mark stays. False, with nothing stored,
// without an open pipeline or when the row did not change.
bool savePipelineGraph(PipelineRecord* openPipeline, const QByteArray& document, bool modified, bool executed);
