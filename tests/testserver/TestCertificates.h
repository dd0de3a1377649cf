#pragma once
#include <QString>

namespace testserver {

// A test CA with a server certificate it signs (for 127.0.0.1 and localhost),
// and a second, unrelated CA with a server certificate of its own. Made with
// the openssl program into the given folder, so parallel tests never share
// files.
struct TestCertificates
{
    QString caFile;         // PEM of the trusted test CA
    QString serverCertFile; // server certificate signed by it, followed by the CA
    QString serverKeyFile;
    QString rogueCaFile;    // PEM of a CA nobody trusts
    QString rogueCertFile;  // server certificate signed by the rogue CA
    QString rogueKeyFile;

    // Answers false with a message when openssl is missing or fails.
    bool create(const QString& folder, QString* error = nullptr);
};

} // namespace testserver
