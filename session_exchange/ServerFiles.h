#pragma once
#include <QString>

#include <memory>

class SftpClient;

// The SFTP client of the main server for the pages of this folder: made with
// the settings' host and login, on the platform's port unless a test has
// pointed the pages at its own server.
std::unique_ptr<SftpClient> makeMainServerSftpClient();
// The same for the inspection runtime of the settings (audit_url).
std::unique_ptr<SftpClient> makeAuditSftpClient();
// Tests: the port every later client connects to; 0 restores the default.
void setMainServerSftpPortForTests(int port);

// Where the runtime keeps the audits' images ("/home/audit_data/").
QString auditDataFolder();
// Tests: another folder; empty restores the default.
void setAuditDataFolderForTests(const QString& folder);
