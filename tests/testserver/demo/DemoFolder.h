#pragma once
#include <QString>

namespace testserver {

struct DemoFolderSettings
{
    int mainPort = 0;      // the HTTPS main server
    int runtimePort = 0;   // the HTTP inspection runtime (and disk guard)
    int brokerPort = 0;
    QString sftpUser;
    QString sftpPassword;
    QString sftpRoot;      // the uploads' target path on the file server
};

// settings.json of the demo working folder, pointed at the stand-ins (SFTP
// fields enciphered as the program writes them). False when it cannot be written.
bool writeDemoSettings(const QString& folder, const DemoFolderSettings& settings, QString* error);

// A small LabelMe dataset to import: pictures of parts with scratches and
// dents, one JSON file each, in folder (made when missing).
bool writeSampleLabelMe(const QString& folder, QString* error);

} // namespace testserver
