// oxel-test-server: the test servers as a program, to try the client by hand.
#include "tests/testserver/AuditRuntime.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"
#include "tests/testserver/demo/DemoFolder.h"
#include "tests/testserver/demo/DemoPlatform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace testserver;

// Each top-level key of the JSON file is a path, and its reply is registered on both servers, so
// the path answers alike over HTTP and HTTPS. The two failure checks come before the first
// setReply, so a file that is refused registers nothing. On false, *error holds the text main
// prints.
static bool loadReplies(const QString& path, TestServer& http, TestServer& https, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + path;
        return false;
    }
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // False both for text that does not parse and for valid JSON whose top level is not an object,
    // such as an array.
    if (!doc.isObject()) {
        *error = path + ": " + pe.errorString();
        return false;
    }
    const QJsonObject all = doc.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // "path": {"status": 200, "body": <json>} or "path": <json body>
        CannedReply reply;
        const QJsonObject entry = it.value().toObject();
        // The wrapper is known by its shape: "body" alone, or "body" and "status" and nothing
        // else. {"status": 404, "body": {}} is a wrapper, while {"body": "x", "id": 1} has two
        // keys without "status" and is itself the reply. A value that is not an object gives an
        // empty entry here and goes to the else branch.
        if (entry.contains("body") && entry.size() <= 2 && (entry.size() == 1 || entry.contains("status"))) {
            // A missing status, or one that is not a whole number, counts as 200.
            reply.status = entry.value("status").toInt(200);
            const QJsonValue body = entry.value("body");
            // A string body is sent as its bare text, without JSON quotes, so a reply file can
            // also describe a reply that is not JSON. Objects and arrays are written back as
            // compact JSON.
            reply.body = body.isString() ? body.toString().toUtf8()
                                         : QJsonDocument::fromVariant(body.toVariant()).toJson(QJsonDocument::Compact);
        } else {
            // The whole value is the body here, and the reply keeps the status a new CannedReply
            // has.
            reply.body = QJsonDocument::fromVariant(it.value().toVariant()).toJson(QJsonDocument::Compact);
        }
        http.setReply(it.key(), reply);
        https.setReply(it.key(), reply);
    }
    return true;
}

// The demo platform on the main server, the demo folder's settings.json
// and sample dataset, and an env file in stateFolder that says the stand-ins
// are up (written last, under its final name only when whole).
static bool startDemo(const QString& demoFolder, const QString& stateFolder, TestServer& https, TestServer& http,
                      const QString& caFile, QString* error)
{
    DemoOptions options;
    // An unset or non-numeric port reads as 0, which the check below takes as no broker.
    options.amqpPort = qEnvironmentVariableIntValue("OXEL_TEST_AMQP_PORT");
    options.amqpUser = qEnvironmentVariable("OXEL_TEST_AMQP_USER");
    options.amqpPassword = qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD");
    options.sftpRoot = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT");
    // The isSet test keeps the default of DemoOptions when the variable is absent. A value that is
    // set is raised to at least 100: 20 becomes 100, 500 stays 500, and text that is no number
    // reads as 0 and also becomes 100.
    if (qEnvironmentVariableIsSet("OXEL_DEMO_EPOCH_GAP_MS"))
        options.epochGapMs = qMax(100, qEnvironmentVariableIntValue("OXEL_DEMO_EPOCH_GAP_MS"));
    if (qEnvironmentVariableIsSet("OXEL_DEMO_TASK_MS"))
        options.taskRunMs = qMax(100, qEnvironmentVariableIntValue("OXEL_DEMO_TASK_MS"));
    // Tested before the platform is made or a file is written, so a demo without its broker or
    // file server leaves nothing half set up.
    if (options.amqpPort <= 0 || options.sftpRoot.isEmpty()) {
        *error = "--demo needs the broker and the file server: OXEL_TEST_AMQP_PORT and OXEL_TEST_SFTP_ROOT are not set";
        return false;
    }
    // Made before the env file is written, because that file tells its reader that the platform
    // can be used.
    new DemoPlatform(&https, options, &https);
    DemoFolderSettings settings;
    // The ports come from the servers, not from the command line, where the default 0 only asks
    // for any free port. Both servers must therefore be listening before startDemo is called.
    settings.mainPort = https.port();
    settings.runtimePort = http.port();
    settings.brokerPort = options.amqpPort;
    settings.sftpUser = qEnvironmentVariable("OXEL_TEST_SSH_USER");
    settings.sftpPassword = qEnvironmentVariable("OXEL_TEST_SSH_PASSWORD");
    settings.sftpRoot = options.sftpRoot;
    // The || stops at the first failure, so the sample dataset is not attempted once the settings
    // could not be written, and error belongs to the step that failed.
    if (!writeDemoSettings(demoFolder, settings, error)
        || !writeSampleLabelMe(QDir(demoFolder).filePath("samples/labelme"), error))
        return false;
    // QSaveFile writes beside the target and replaces it in commit(), so an env file from an
    // earlier run keeps its contents until the new one is complete.
    QSaveFile env(QDir(stateFolder).filePath("env"));
    // One arg() call fills %1 to %5 with the five strings. The two calls after it each fill the
    // lowest marker left, so the HTTPS port must come before the HTTP port. The CA path is made
    // absolute so that it also holds for a reader with another working folder.
    const QString text = QStringLiteral("OXEL_DEMO_URL=%1\nOXEL_DEMO_RUNTIME_URL=%2\nOXEL_DEMO_CA_FILE=%3\n"
                                        "OXEL_DEMO_USER=%4\nOXEL_DEMO_PASSWORD=%5\nOXEL_DEMO_HTTPS_PORT=%6\n"
                                        "OXEL_DEMO_HTTP_PORT=%7\n")
                             .arg(https.baseUrl(), http.baseUrl(), QFileInfo(caFile).absoluteFilePath(),
                                  options.user, options.password)
                             .arg(https.port())
                             .arg(http.port());
    // write() gives -1 on failure, and commit() also reports write errors found late, so all three
    // results count.
    if (!env.open(QIODevice::WriteOnly) || env.write(text.toUtf8()) < 0 || !env.commit()) {
        *error = "cannot write " + env.fileName();
        return false;
    }
    return true;
}

// The order matters: certificates first, since the HTTPS server starts with their files, then both
// servers, then the replies, then the demo, which needs the ports. A failure in one of these steps
// goes to stderr and ends the program with 1 before the event loop starts.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stand-in main server (HTTPS) and inspection runtime server (HTTP) on 127.0.0.1.\n"
        "Every request is printed; every path answers {\"result\":\"success\"} unless a reply file says otherwise.");
    parser.addHelpOption();
    parser.addOption({"dir", "Folder for the test CA and certificates (default: a temporary folder).", "folder"});
    parser.addOption({"http-port", "Port of the HTTP server (default: any free port).", "port", "0"});
    parser.addOption({"https-port", "Port of the HTTPS server (default: any free port).", "port", "0"});
    parser.addOption({"replies", "JSON file: {\"/path\": <reply body> or {\"status\": N, \"body\": <reply body>}}.", "file"});
    parser.addOption({"never-answer", "Path whose requests are read and never answered (may be repeated).", "path"});
    parser.addOption({"trickle", "Path whose reply comes one byte every 2 seconds, for ever (may be repeated).", "path"});
    parser.addOption({"huge-body", "Path whose reply is a body of 3 GiB made on the fly (may be repeated).", "path"});
    parser.addOption({"gzip-bomb", "Path whose reply is 3 MB of gzip inflating to 3 GiB, made on the fly (may be repeated).",
                      "path"});
    parser.addOption({"audit-runtime",
                      "The HTTP server plays an inspection runtime that keeps the audits it is sent (two to start with)."});
    parser.addOption({"demo",
                      "A small platform with a stand-in trainer behind both servers, for scripts/run --demo; writes the "
                      "demo working folder's settings.json and sample dataset into folder. The broker and file server "
                      "come from OXEL_TEST_AMQP_* and OXEL_TEST_SSH_* / OXEL_TEST_SFTP_ROOT.",
                      "folder"});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only options declared above.
    parser.process(app);

    // Declared before the servers and so destroyed after them, which keeps the reference held by
    // the print lambda valid for as long as they exist.
    QTextStream out(stdout);
    QTemporaryDir tmp;
    // Without --dir the certificates live in tmp, which deletes its folder when main returns. It
    // must stay a local of main so that the files exist while app.exec() runs. A folder given with
    // --dir is kept.
    const QString folder = parser.isSet("dir") ? parser.value("dir") : tmp.path();
    TestCertificates certs;
    QString error;
    if (!certs.create(folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TestServer http, https;
    // Text that is no number converts to 0, which means any free port. If the HTTP server fails,
    // the HTTPS server is not started, and the message below prints both error strings because
    // either one may have failed.
    if (!http.start(TestServer::Mode::Http, {}, {}, quint16(parser.value("http-port").toUInt())) ||
        !https.start(TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile,
                     quint16(parser.value("https-port").toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s %s\n", qPrintable(http.errorString()), qPrintable(https.errorString()));
        return 1;
    }
    if (parser.isSet("replies") && !loadReplies(parser.value("replies"), http, https, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // --demo implies the audit runtime, and giving both options still makes only one.
    if (parser.isSet("audit-runtime") || parser.isSet("demo")) {
        auto* runtime = new AuditRuntime(&http);
        // One criterion of a branch: rule("Scratch", "<", 2, "|") gives state Scratch, operator <,
        // value 2 and combine operator |.
        auto rule = [](const char* state, const char* op, int value, const char* combine) {
            return QJsonObject{{"state", state}, {"operator", op}, {"value", value}, {"combine_operator", combine}};
        };
        // The branch has a combine operator of its own, separate from the one in each of its
        // rules.
        auto branch = [](const char* name, const QJsonArray& rules, const char* combine) {
            return QJsonObject{{"name", name}, {"combine_operator", combine}, {"criteria", rules}};
        };
        // This audit covers the nested cases: two inspection points, the pipeline name
        // scratch_check under both of them, a branch with two rules (Scratch) and a branch with
        // none (Rest).
        runtime->putAudit(QJsonObject{
            {"name", "Line1_TopCover"}, {"acquisition_type", "file_monitor"}, {"user_name", "engineer"},
            {"inspection_points",
             QJsonArray{QJsonObject{{"name", "top_camera"},
                                    {"pipelines", QJsonArray{QJsonObject{{"name", "scratch_check"},
                                                                         {"branches", QJsonArray{
                                                                             branch("Good", QJsonArray{rule("OK", "=", 1, "&")}, "|"),
                                                                             branch("Scratch", QJsonArray{rule("Scratch", "<", 2, "|"), rule("Dent", "=", 0, "&")}, "&"),
                                                                             branch("Rest", QJsonArray{}, "&")}}},
                                                             QJsonObject{{"name", "size_gauge"},
                                                                         {"branches", QJsonArray{branch("Width", QJsonArray{rule("InTolerance", "=", 1, "&")}, "&")}}}}}},
                        QJsonObject{{"name", "side_camera"},
                                    {"pipelines", QJsonArray{QJsonObject{{"name", "scratch_check"},
                                                                         {"branches", QJsonArray{branch("Good", QJsonArray{rule("OK", "=", 1, "&")}, "&")}}}}}}}}});
        // The small counterpart: one point, one pipeline and one branch without rules, with
        // another acquisition type and user than the first audit.
        runtime->putAudit(QJsonObject{
            {"name", "Line2_Housing"}, {"acquisition_type", "camera"}, {"user_name", "operator"},
            {"inspection_points",
             QJsonArray{QJsonObject{{"name", "cam_left_1"},
                                    {"pipelines", QJsonArray{QJsonObject{{"name", "housing_ocr"},
                                                                         {"branches", QJsonArray{branch("Serial", QJsonArray{}, "&")}}}}}}}}});
        // The states listed per branch are those the rules of scratch_check above use: OK for
        // Good, Scratch and Dent for Scratch, none for Rest. Keep the two in step when a rule
        // changes.
        runtime->pipelineStates.insert("scratch_check", QJsonObject{{"Good", QJsonArray{"OK"}}, {"Scratch", QJsonArray{"Scratch", "Dent"}}, {"Rest", QJsonArray{}}});
        runtime->cameras = QStringList{"cam_left", "cam_right"};
    }

    // values() has one entry for each time the option was given and is empty when it was not, so
    // this loop and the three below need no isSet test.
    for (const QString& path : parser.values("never-answer")) {
        http.setReply(path, CannedReply::never());
        https.setReply(path, CannedReply::never());
    }
    for (const QString& path : parser.values("trickle")) {
        // At one byte every 2000 ms, 100 MiB (104,857,600 bytes) would take more than six years,
        // so no client sees the end of it.
        http.setReply(path, CannedReply::drip(100 * 1024 * 1024, 1, 2000));
        https.setReply(path, CannedReply::drip(100 * 1024 * 1024, 1, 2000));
    }
    for (const QString& path : parser.values("huge-body")) {
        // The cast comes before the shift because 3 << 30 is 3,221,225,472, more than a 32-bit int
        // can hold.
        http.setReply(path, CannedReply::huge(qint64(3) << 30));
        https.setReply(path, CannedReply::huge(qint64(3) << 30));
    }
    for (const QString& path : parser.values("gzip-bomb")) {
        // The same 3 GiB, but here it is the size after inflating; far less goes over the wire.
        http.setReply(path, CannedReply::gzipped(qint64(3) << 30));
        https.setReply(path, CannedReply::gzipped(qint64(3) << 30));
    }

    auto print = [&out](const RecordedRequest& r) {
        out << (r.tls ? "https " : "http  ") << r.method << ' ' << r.target;
        // Only the presence of the header is printed, which keeps tokens and passwords out of the
        // terminal and of saved logs.
        if (r.hasHeader("authorization"))
            out << "  [Authorization present]";
        out << "  (" << r.body.size() << " body bytes)\n";
        // Flushed for each request, since the text would otherwise wait in the buffer while the
        // program sits in its event loop.
        out.flush();
    };
    QObject::connect(&http, &TestServer::requestReceived, print);
    QObject::connect(&https, &TestServer::requestReceived, print);

    // The env file goes into the folder that holds the certificates, so a script that waits for it
    // has to pass --dir to know where to look.
    if (parser.isSet("demo") && !startDemo(parser.value("demo"), folder, https, http, certs.caFile, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    out << "main server (HTTPS):   " << https.baseUrl() << "\n"
        << "runtime server (HTTP): " << http.baseUrl() << "\n"
        << "test CA:               " << certs.caFile << "\n"
        << "Run the program with OXEL_CA_FILE=" << certs.caFile << " and log in to " << https.baseUrl() << "\n";
    out.flush();
    return app.exec();
}
