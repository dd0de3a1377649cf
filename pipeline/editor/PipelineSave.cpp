/*
 * Writes a graph document and its executed mark into the open pipeline's record, then stores that
 * record through updatePipeline.
 */
#include "pipeline/editor/PipelineSave.h"

bool savePipelineGraph(PipelineRecord* openPipeline, const QByteArray& document, bool modified, bool executed)
{
    if (!openPipeline)
        return false;
    openPipeline->pipeline_data = document.toStdString();
    if (modified)
        openPipeline->executed = false;
    else if (executed)
        openPipeline->executed = true;
    return updatePipeline(openPipeline) > 0;
}
