/*
 * Reads one port from the environment and gives it to three transfer users; a missing, non-numeric
 * or out-of-range value, such as 70000, changes nothing.
 */
#include "app/FileServerPort.h"

#include "genai/GenAIScreen.h"
#include "session_exchange/ServerFiles.h"
#include "training/TrainingScreen.h"

#include <QtGlobal>

bool applyFileServerPortFromEnvironment()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("OXEL_SFTP_PORT", &ok);
    if (!ok || port <= 0 || port > 65535)
        return false;
    oxel_train_gui::TrainingScreen::sftpPort() = port;
    oxel_train_gui::GenAIScreen::sftpPort() = port;
    setMainServerSftpPortForTests(port);
    return true;
}
