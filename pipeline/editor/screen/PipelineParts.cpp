/*
 * Ends a failed request on screen and sends requests to the main server; requestFailed releases
 * the lock before showing its notice.
 */
#include "pipeline/editor/screen/PipelineParts.h"

#include "core/Log.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"

namespace oxel_train_gui {

void PipelineNotices::requestFailed(const std::string& msg)
{
    lock(false);
    hide();
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QString::fromStdString(msg), 3000);
}

void sendToMainServer(Http::HttpConnectionManager* client, int type, const QByteArray& bodyOrKey)
{
    client->SetMainServerUrl();
    // The token is read at each send, so a new login takes effect.
    client->SendRequest(static_cast<Http::RequestType>(type), bodyOrKey, QByteArray::fromStdString(LoginState.token));
}

} // namespace oxel_train_gui
