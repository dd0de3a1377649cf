#pragma once
#include <memory>

class SftpClient;

// The SFTP client of the main server for the pages of this folder: made with
// the settings' host and login, on the platform's port unless a test has
// pointed the pages at its own server.
std::unique_ptr<SftpClient> makeMainServerSftpClient();
// Tests: the port every later client connects to; 0 restores the default.
void setMainServerSftpPortForTests(int port);
