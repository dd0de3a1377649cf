/*
 * Makes two separate certificate authorities with the openssl command line tool, each with a
 * server certificate for the local host. Both pairs come from the same steps and differ in their
 * keys, file names and CA, so a client that trusts only the first CA accepts one server and
 * refuses the other. Each step needs the files of the one before, and the first failure ends the
 * run with a text in error, if given.
 */
#include "tests/testserver/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace testserver {

namespace {

// Runs in the folder, so the arguments can be bare file names. The channels are merged because
// openssl reports its failures on standard error, and the message is read from the one stream.
bool runOpenssl(const QString& folder, const QStringList& args, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("openssl could not be started");
        return false;
    }
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1 failed: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A CA named `name` and a server certificate it signs.
bool makePair(const QString& folder, const QString& name, QString* error)
{
    // With -nodes the keys are written unencrypted, so openssl asks for no passphrase that nobody
    // could type.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!runOpenssl(folder, QStringList{"req", "-x509"} + ec + QStringList{
                        "-keyout", name + "-ca.key", "-out", name + "-ca.pem", "-days", "3",
                        "-subj", "/CN=" + name + " test CA",
                        "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    error))
        return false;
    if (!runOpenssl(folder, QStringList{"req"} + ec + QStringList{
                        "-keyout", name + "-server.key", "-out", name + "-server.csr",
                        "-subj", "/CN=127.0.0.1"},
                    error))
        return false;
    // The extensions go in at signing through this file. Clients match the host against
    // subjectAltName, so it lists both the address and localhost.
    const QString ext = name + "-server.ext";
    if (!writeFile(QDir(folder).filePath(ext),
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                   "basicConstraints=CA:FALSE\n"
                   "keyUsage=digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n")) {
        if (error)
            *error = QStringLiteral("cannot write ") + ext;
        return false;
    }
    // The serial lies between 1 and 1073741824, so it is never zero, and giving it here spares a
    // serial file.
    if (!runOpenssl(folder, {"x509", "-req", "-in", name + "-server.csr", "-CA", name + "-ca.pem",
                             "-CAkey", name + "-ca.key", "-set_serial", QString::number(QRandomGenerator::global()->bounded(1 << 30) + 1),
                             "-days", "3", "-extfile", ext, "-out", name + "-leaf.pem"},
                    error))
        return false;
    // The server presents its certificate followed by the CA.
    const QDir d(folder);
    if (!writeFile(d.filePath(name + "-server.pem"),
                   readFile(d.filePath(name + "-leaf.pem")) + readFile(d.filePath(name + "-ca.pem")))) {
        if (error)
            *error = QStringLiteral("cannot write the certificate chain");
        return false;
    }
    return true;
}

} // namespace

// The paths are set only after both pairs exist; on failure the members keep their earlier values.
bool TestCertificates::create(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    if (!makePair(folder, "trusted", error) || !makePair(folder, "rogue", error))
        return false;
    const QDir d(folder);
    caFile = d.filePath("trusted-ca.pem");
    serverCertFile = d.filePath("trusted-server.pem");
    serverKeyFile = d.filePath("trusted-server.key");
    rogueCaFile = d.filePath("rogue-ca.pem");
    rogueCertFile = d.filePath("rogue-server.pem");
    rogueKeyFile = d.filePath("rogue-server.key");
    return true;
}

} // namespace testserver
