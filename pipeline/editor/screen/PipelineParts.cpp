#include "pipeline/editor/screen/PipelineParts.h"

#include "core/Log.h"

namespace oxel_train_gui {

void PipelineNotices::requestFailed(const std::string& msg)
{
    lock(false);
    hide();
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QString::fromStdString(msg), 3000);
}

} // namespace oxel_train_gui
