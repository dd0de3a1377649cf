/*
 * Sends typed requests to the servers and turns each reply into a signal on the manager that sent
 * it. SendRequest looks the type up in the catalogue, refuses what may not be sent, and starts
 * watches for silence, total time and size. OnReplyFinished reduces the finished reply to an
 * Outcome, which waits in a queue so that signals keep the order in which replies finished, even
 * when a large body is parsed on a worker thread. A process-wide login count and a per-manager
 * generation are stored with each request, and a mismatch later drops its result without a signal.
 */
#include "server/HttpClient.h"

#include "core/Log.h"
#include "core/Settings.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace Http {

bool forceReplySuccess = false;
bool plainHttpMainServerConfirmed = false;

namespace {

// Shared by all managers, because the one that logs in is not necessarily the one that later sends
// the token. Empty means that the main server of the settings counts as the issuer.
QString g_tokenServerUrl;
// Number of the current login. Each request keeps the value it was sent under, and a reply whose
// number no longer matches is dropped.
std::atomic<int> g_login{0};

QString mainServerUrl()
{
    const char* scheme = plainHttpMainServerConfirmed ? "http://" : "https://";
    return QString::fromLatin1(scheme) + QString::fromStdString(g_settings.base_url) + ":" +
           QString::number(g_settings.base_port);
}

bool isHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Scheme, host and port name the server; a path or letter case does not.
bool sameServer(const QString& a, const QString& b)
{
    const QUrl ua(a, QUrl::TolerantMode), ub(b, QUrl::TolerantMode);
    return ua.isValid() && ub.isValid() && !ua.host().isEmpty() &&
           ua.scheme().compare(ub.scheme(), Qt::CaseInsensitive) == 0 &&
           ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 && ua.port(443) == ub.port(443);
}

bool isPlainHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

// Accepts an object, or an array whose first element is an object: [{"result":"SUCCESS"}] reads
// like the bare object. Anything else, broken JSON included, gives an empty object, which the
// caller treats as a reply with no known fields.
QJsonObject topLevelObject(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        if (!a.isEmpty() && a.first().isObject())
            return a.first().toObject();
    }
    return QJsonObject();
}

// The types whose own reader needs a reply that says "ERROR" (the runtime
// pipeline import carries its message that way).
bool errorWordIsReply(RequestType type)
{
    return type == RequestType::RuntimeImportPipeline;
}

// The audit screen's force flag applies to its add-image requests only.
bool forcedSuccessApplies(RequestType type)
{
    return forceReplySuccess && type == RequestType::AuditAddImage;
}

// The certificate problems that mean "no trusted authority signed this".
bool isTrustError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::CertificateSignatureFailed:
        return true;
    // Expiry, a wrong host name and the like end here: a further certificate authority would not
    // cure them, so they must not bring up the hint about the PEM file.
    default:
        return false;
    }
}

} // namespace

int requestTimeoutMs()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable(kRequestTimeoutVariable).trimmed().toDouble(&ok);
    // An unset variable is empty text and fails the conversion. Writing !(seconds > 0) instead of
    // seconds <= 0 also rejects NaN. The cap of one day, 86400000 ms, keeps the product well
    // inside an int.
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return kDefaultRequestTimeoutMs;
    // "1.5" gives 1500. A value such as "0.0001" would truncate to 0 ms, so it is raised to 1.
    return std::max(1, int(seconds * 1000));
}

std::string requestTimedOutMessage(int timeoutMs)
{
    // Dividing by 1000.0 keeps fractions: 1500 reads "1.5", 30000 reads "30".
    return "The server did not answer within " + QString::number(timeoutMs / 1000.0).toStdString() + " seconds.";
}

int requestDeadlineMs()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable(kRequestDeadlineVariable).trimmed().toDouble(&ok);
    // Same limits as for the idle time-out: zero, negative, unreadable or more than a day falls
    // back to the default, so the deadline cannot be switched off through the variable.
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return kDefaultRequestDeadlineMs;
    return std::max(1, int(seconds * 1000));
}

std::string requestDeadlineMessage(int deadlineMs)
{
    return "The server did not finish its reply within " + QString::number(deadlineMs / 1000.0).toStdString() +
           " seconds.";
}

qint64 replyLimitBytes()
{
    bool ok = false;
    const double mib = qEnvironmentVariable(kReplyLimitVariable).trimmed().toDouble(&ok);
    // Up to 1 TiB; a QByteArray could not hold more than 2 GiB anyway.
    if (!ok || !(mib > 0) || mib > 1024 * 1024)
        return kDefaultReplyLimitBytes;
    // "0.5" gives 524288 bytes. The product is formed in 64 bits, since the largest accepted value
    // is far beyond an int, and at least one byte is always allowed.
    return std::max<qint64>(1, qint64(mib * 1024 * 1024));
}

std::string replyTooLargeMessage(qint64 limitBytes)
{
    return "The server's reply is larger than " + QString::number(limitBytes / (1024.0 * 1024.0)).toStdString() +
           " MiB, the most this program reads: the request was stopped.";
}

std::string replyCorruptMessage()
{
    return "The server's compressed reply could not be inflated: the request was stopped.";
}

std::string unknownRequestTypeMessage(RequestType type)
{
    return "Unknown request type " + std::to_string(requestNumber(type)) + ": no such request in the catalogue.";
}

// Collects each distinct problem once, joins them with "; " into one sentence, and adds the advice
// about a private authority only if one of them was a matter of trust.
std::string tlsFailureMessage(const QList<QSslError>& errors, bool caFileUnreadable)
{
    QStringList problems;
    bool untrusted = false;
    // The same error can be reported for several certificates of a chain; the user should read it
    // once.
    auto add = [&problems](const QString& text) {
        if (!problems.contains(text))
            problems << text;
    };
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            add(QStringLiteral("the server's certificate has expired"));
            break;
        case QSslError::CertificateNotYetValid:
            add(QStringLiteral("the server's certificate is not valid yet"));
            break;
        case QSslError::HostNameMismatch:
            add(QStringLiteral("the server's certificate is not issued for this host name"));
            break;
        case QSslError::CertificateRevoked:
            add(QStringLiteral("the server's certificate has been revoked"));
            break;
        default:
            // A self-signed root may arrive as two or three different trust errors. Only the first
            // is worded, but each of them leaves the flag set for the advice below.
            if (isTrustError(e.error())) {
                // One line for all the ways of being untrusted; the first names it best.
                if (!untrusted)
                    add(QStringLiteral("the server's certificate is not trusted (%1)").arg(e.errorString()));
                untrusted = true;
            } else {
                add(e.errorString());
            }
        }
    }
    QString text = QStringLiteral("The secure connection to the server failed: ");
    // With no certificate errors in the list the sentence still names a cause, the handshake
    // itself.
    text += problems.isEmpty() ? QStringLiteral("the TLS handshake failed") : problems.join(QStringLiteral("; "));
    text += QLatin1Char('.');
    if (untrusted) {
        text += QStringLiteral(" If the server uses a private certificate authority, name its PEM file in %1")
                    .arg(QLatin1String(kCaFileVariable));
        text += caFileUnreadable ? QStringLiteral(": the file it names now holds no readable certificate.")
                                 : QStringLiteral(" (see the README).");
    }
    return text.toStdString();
}

QString tokenServerUrl()
{
    // The fallback is https even when a plain-HTTP main server was confirmed. As sameServer
    // compares schemes, an http base matches only after a login over it has stored its own URL
    // here.
    return g_tokenServerUrl.isEmpty() ? QString("https://") + QString::fromStdString(g_settings.base_url) + ":" +
                                            QString::number(g_settings.base_port)
                                      : g_tokenServerUrl;
}

void setTokenServerUrl(const QString& baseUrl)
{
    g_tokenServerUrl = baseUrl;
}

void dropRepliesOfThisLogin()
{
    // Nothing is aborted here. Requests of the earlier login run on, and are discarded when they
    // finish or when their outcome is about to be told.
    ++g_login;
}

namespace {
// Declared ahead because the public readReplyEnvelope uses it, while the definition stands further
// down.
EnvelopeResult readEnvelope(RequestType type, const QByteArray& body, bool forced);
} // namespace

EnvelopeResult readReplyEnvelope(RequestType type, const QByteArray& body)
{
    return readEnvelope(type, body, forcedSuccessApplies(type));
}

namespace {

// forced: the audit screen's force flag applies (read by the caller on the
// manager's thread, so this may run on any thread).
EnvelopeResult readEnvelope(RequestType type, const QByteArray& body, bool forced)
{
    const QJsonObject r = topLevelObject(body);
    // This text stays only if there is no "error" key. A key that holds something other than a
    // string yields an empty text instead, and the two cases are told apart below.
    QString e = QStringLiteral("Empty Error Field");
    if (r.contains("error"))
        e = r.value("error").toString();
    EnvelopeResult out;
    auto fail = [&out](const QString& message) {
        out.success = false;
        out.error = message.toStdString();
        return out;
    };
    auto succeed = [&out](const QJsonValue& value) {
        out.success = true;
        out.value = value;
        return out;
    };
    // The "result" word decides before anything else, so the force flag and the known keys further
    // down matter only for replies that have no "result".
    if (r.contains("result")) {
        const QString result = r.value("result").toString();
        // The reader gets the whole object here, not a part of it, because the data sits beside
        // "result".
        if (result == "SUCCESS" || result == "success" || (result == "ERROR" && errorWordIsReply(type)))
            return succeed(r);
        // This word alone unwraps: {"result":"succeed","content":[1]} hands the reader [1], and a
        // missing "content" hands it a null value.
        if (result == "succeed")
            return succeed(r.contains("content") ? r.value("content") : QJsonValue());
        // For these words the server's own error text is passed on unchanged. Any other word is
        // shown itself: "busy" becomes "Error: busy".
        if (result == "failed" || result == "invalid")
            return fail(e);
        if (!result.isEmpty())
            return fail("Error: " + result);
        // Reached when "result" is empty or not a string. The error text is empty only if the
        // "error" key is there without usable text; with no key at all the message is "Error:
        // Empty Error Field".
        if (e.isEmpty())
            return fail("Server Internal Error.");
        return fail("Error: " + e);
    }
    // Some successful replies have no "result" and are recognised by one of these keys; forced
    // accepts a reply with none of them.
    if (r.contains("all_audits") || r.contains("inspection_points") || r.contains("audit_id") || forced)
        return succeed(r);
    // A poll that gets a page or garbage says what is wrong with it, as a
    // reply of the wrong shape does.
    if (!r.contains("error") && (type == RequestType::GetPendingTasks || type == RequestType::GetPendingTasksWithPercentage))
        return fail(QStringLiteral("The server's reply is not the list that was asked for."));
    return fail(e);
}

// The reading of a reply that may run on any thread: the envelope and the
// row's reader; what it answers emits on the manager's thread.
std::function<void(HttpConnectionManager&)> decodeReply(RequestType type, const QByteArray& body, bool forced)
{
    // Works only on its arguments and touches no manager, which lets it run on a worker. Failures
    // are also returned as functions that emit, so the caller treats every result alike.
    EnvelopeResult envelope = readEnvelope(type, body, forced);
    if (!envelope.success) {
        std::string error = std::move(envelope.error);
        return [error](HttpConnectionManager& manager) { emit manager.SignalErrorOccured(error); };
    }
    const RequestSpec* spec = requestSpec(type);
    if (!spec)
        return [type](HttpConnectionManager& manager) { emit manager.SignalErrorOccured(unknownRequestTypeMessage(type)); };
    try {
        return spec->reply.read(envelope.value);
    } catch (const Json::ShapeError& e) {
        std::string error = e.what();
        return [error](HttpConnectionManager& manager) { emit manager.SignalErrorOccured(error); };
    } catch (...) {
        // Exceptions end here and become a signal at delivery, so that none leaves the worker
        // through the future.
        return [](HttpConnectionManager& manager) { emit manager.SignalErrorOccured("error occured"); };
    }
}

} // namespace

std::string failedReplyMessage(const QByteArray& body, const QString& networkErrorText)
{
    // A failed request can still carry an explanation: {"error":"Name in use"} shows "Name in
    // use". A proxy's HTML page does not parse, so the network layer's text is used.
    if (!body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
        const QJsonValue error = o.value("error");
        if (error.isString())
            return error.toString().toStdString();
    }
    return networkErrorText.toStdString();
}

namespace {

// The system store is read from disk and parsed certificate by certificate,
// which takes a good part of a second: once per process, not per manager.
const QList<QSslCertificate>& systemCaCertificatesOnce()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

} // namespace

QString connectionRefusedText(const QUrl& url)
{
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    return QStringLiteral("Connection refused by %1:%2").arg(url.host()).arg(port);
}

// The three limits are read from the environment once, here. A later change of a variable reaches
// only managers created after it.
HttpConnectionManager::HttpConnectionManager()
    : timeoutMs(requestTimeoutMs()), deadlineMs(requestDeadlineMs()), replyLimit(replyLimitBytes())
{
    registerDtoMetaTypes();
    SetMainServerUrl();
    // The proxy comes only from the settings; nothing from the environment.
    if (!g_settings.proxy_url.empty() && g_settings.proxy_port > 0)
        networkManager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy,
                                              QString::fromStdString(g_settings.proxy_url),
                                              quint16(g_settings.proxy_port)));
    else
        networkManager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    const QString caFile = qEnvironmentVariable(kCaFileVariable);
    if (!caFile.isEmpty()) {
        // FixedString takes the path literally; characters such as * or [ in a file name would
        // otherwise be read as a pattern.
        extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        caFileUnreadable = extraCaCertificates.isEmpty();
        if (caFileUnreadable)
            consoleLog(std::string("No certificate could be read from ") + kCaFileVariable + " = " +
                           caFile.toStdString(),
                       3);
        else {
            // Built once: the system store is read from disk, and one
            // configuration per manager lets its connections be reused.
            tlsConfiguration = std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
            // Setting the list replaces the old one, so the system's authorities are put in again.
            // With the extra ones alone, a server with a public certificate would be refused.
            tlsConfiguration->setCaCertificates(systemCaCertificatesOnce() + extraCaCertificates);
        }
    }
}

void HttpConnectionManager::abandonRequests()
{
    // Raised first, so that messages queued by failLater and bodies still being decoded, neither
    // of which is in inFlight, are recognised as outdated when their turn comes.
    ++generation;
    outcomes.clear();
    // A copy, because dropReply removes each reply from inFlight while the loop runs.
    const QSet<QNetworkReply*> replies = inFlight;
    for (QNetworkReply* reply : replies)
        dropReply(reply);
}

HttpConnectionManager::~HttpConnectionManager()
{
    // Requests in flight end without a signal: cut them off before the
    // network manager aborts them.
    const QSet<QNetworkReply*> replies = inFlight;
    inFlight.clear();
    for (QNetworkReply* reply : replies) {
        // Must precede abort(), which emits finished at once and would call back into a manager
        // being destroyed. Only connections to this object are cut: the handler that frees the
        // buffer on destroyed stays.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

void HttpConnectionManager::SetMainServerUrl()
{
    // Computed at the time of the call. After the settings or the plain-HTTP consent change, it
    // has to be called again to take effect.
    baseUrl = mainServerUrl();
}

void HttpConnectionManager::SetHostUrl(const QString& host, int port)
{
    // Always plain HTTP, so a request whose catalogue row has service set is refused on this base
    // until the user has confirmed plain HTTP.
    baseUrl = "http://" + host + ":" + QString::number(port);
}

void HttpConnectionManager::SetBaseUrl(const QString& url)
{
    baseUrl = url;
}

QString HttpConnectionManager::GetBaseUrl() const
{
    return baseUrl;
}

bool HttpConnectionManager::IsBaseUrlEmpty() const
{
    return baseUrl.isEmpty();
}

// Leaves its result in fullUrl and method, which the next request overwrites; SendRequest uses
// both right after the call.
void HttpConnectionManager::BuildUrl(RequestType type, const QByteArray& bodyOrKey, const QByteArray& secondKey)
{
    const RequestSpec* spec = requestSpec(type);
    fullUrl = buildRequestUrl(baseUrl, type, bodyOrKey, secondKey);
    method = spec ? int(spec->method) : 0;
}

bool HttpConnectionManager::mayCarryToken(RequestType type) const
{
    // Never with the login itself, never to a runtime server, and only to the
    // server that issued the token. Clear text only when the user accepted a
    // plain-HTTP main server; without the token such a login would be useless.
    const bool transportOk = isHttps(baseUrl) || (plainHttpMainServerConfirmed && isPlainHttp(baseUrl));
    return type != RequestType::Token && isMainServerType(type) && transportOk &&
           sameServer(baseUrl, tokenServerUrl());
}

void HttpConnectionManager::failLater(const std::string& message)
{
    // Still asynchronous, like every other outcome; dropped with the manager.
    QTimer::singleShot(0, this, [this, message, login = g_login.load(), sent = generation] {
        // A log-out or abandonRequests between the call and this moment silences the message, just
        // as it does a reply.
        if (login == g_login.load() && sent == generation)
            emit SignalErrorOccured(message);
    });
}

void HttpConnectionManager::SendRequest(RequestType type, const QByteArray& bodyOrKey, const QByteArray& token,
                                        const QByteArray& secondKey)
{
    const RequestSpec* spec = requestSpec(type);
    if (!spec) {
        qDebug() << "Unknown request type" << requestNumber(type);
        failLater(unknownRequestTypeMessage(type));
        return;
    }
    // Checked before a network request exists, so neither the body nor the key leaves the machine
    // in clear text.
    if (spec->service && isPlainHttp(baseUrl) && !plainHttpMainServerConfirmed) {
        failLater("The main server is reached over plain HTTP without the user's consent: request not sent.");
        return;
    }

    // A key of "." or ".." cannot be one path segment, encoded or not: the
    // URL resolves it away and the request would reach another endpoint.
    const QByteArray& pathKey = spec->key == KeyPlace::Key2 ? secondKey : bodyOrKey;
    if ((spec->key == KeyPlace::Key || spec->key == KeyPlace::Key2) && (pathKey == "." || pathKey == "..")) {
        failLater("Invalid name: \"" + pathKey.toStdString() + "\"");
        return;
    }

    // Has to come before the request is built, since it fills in fullUrl and method.
    BuildUrl(type, bodyOrKey, secondKey);
    // Collects the body while it arrives. The context and the size watch share the raw pointer,
    // which is valid as long as the reply object lives.
    auto* buffer = new QByteArray;
    qDebug() << "URL:" << fullUrl;

    QNetworkRequest request(QUrl(fullUrl, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Connection", "Keep-Alive");
    // Named here, the network layer leaves compressed bodies to us: it would
    // inflate them without any limit.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    if (tlsConfiguration)
        request.setSslConfiguration(*tlsConfiguration);
    if (g_settings.is_verbose_mode_on)
        appendLogFile("HTTP Req URL: " + fullUrl.toStdString(), 1, kVerboseLogFile);
    // A token that may not go to this server is left out without an error; the request itself is
    // still sent.
    if (!token.isEmpty() && mayCarryToken(type))
        request.setRawHeader("Authorization", token);

    QNetworkReply* reply = nullptr;
    // bodyOrKey is sent as the body only by post and put. For the others it can matter only
    // through the URL built above.
    switch (method) {
    case 1: reply = networkManager.post(request, bodyOrKey); break;
    case 2: reply = networkManager.put(request, bodyOrKey); break;
    case 3: reply = networkManager.deleteResource(request); break;
    default: reply = networkManager.get(request); break;
    }
    // Membership here means that the reply is still wanted: cutOff and OnReplyFinished ignore one
    // that is not in the set.
    inFlight.insert(reply);
    watchTheSize(reply, buffer);
    // The errors are only noted for the message, never ignored, so the handshake still fails. They
    // are appended because the signal can come more than once.
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError>& errors) { tlsErrors[reply] += errors; });
    const ReplyContext context{this, reply, buffer, type, g_login.load(), generation};
    connect(reply, &QNetworkReply::finished, this, [this, context] { OnReplyFinished(context); });
    // The buffer goes with its reply, whatever ends it.
    connect(reply, &QObject::destroyed, [buffer] { delete buffer; });
    watchForSilence(reply);
    watchTheDeadline(reply);
}

void HttpConnectionManager::cutOff(QNetworkReply* reply, CutOff reason)
{
    // The first reason stands: if the deadline passes and the silence timer fires before the
    // abort, the user still reads about the deadline.
    if (!inFlight.contains(reply) || cutOffs.contains(reply))
        return;
    cutOffs.insert(reply, reason);
    // Not from inside the reply's own signal: the outcome's receivers may
    // delete this manager, and the reply with it.
    QTimer::singleShot(0, this, [this, guard = QPointer<QNetworkReply>(reply)] {
        // The reply may have finished or been deleted since the timer was set. Otherwise abort()
        // emits finished, and OnReplyFinished finds the reason in cutOffs.
        if (guard && inFlight.contains(guard))
            guard->abort(); // finishes the reply, with our message
    });
}

std::string HttpConnectionManager::cutOffMessage(CutOff reason) const
{
    switch (reason) {
    case CutOff::Silence: return requestTimedOutMessage(timeoutMs);
    case CutOff::Deadline: return requestDeadlineMessage(deadlineMs);
    case CutOff::TooLarge: return replyTooLargeMessage(replyLimit);
    case CutOff::Corrupt: return replyCorruptMessage();
    }
    return std::string();
}

void HttpConnectionManager::watchTheDeadline(QNetworkReply* reply)
{
    // Total time, whatever keeps coming.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setInterval(deadlineMs);
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    connect(deadline, &QTimer::timeout, this, [this, reply] { cutOff(reply, CutOff::Deadline); });
    deadline->start();
}

void HttpConnectionManager::watchForSilence(QNetworkReply* reply)
{
    // Idle time, not total time: every byte either way restarts the clock.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(timeoutMs);
    // start() on a running timer begins the interval anew: with 30 seconds allowed and a byte
    // after 29, it fires at 59 at the earliest.
    auto restart = [idle] { idle->start(); };
    connect(reply, &QIODevice::readyRead, idle, restart);
    connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    // During a long upload nothing comes back yet; without this the client would cut off a
    // transfer that is still moving.
    connect(reply, &QNetworkReply::uploadProgress, idle, restart);
    connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    connect(idle, &QTimer::timeout, this, [this, reply] { cutOff(reply, CutOff::Silence); });
    // Started at once, so time spent connecting counts as silence too.
    idle->start();
}

void HttpConnectionManager::OnReplyFinished(const ReplyContext& context)
{
    QNetworkReply* reply = context.reply;
    if (!inFlight.contains(reply))
        return;
    // Sent before a log-out or an abandonRequests: the body is neither read nor told.
    if (context.login != g_login.load() || context.generation != generation) {
        dropReply(reply);
        return;
    }
    // On true this call ends with the reply still in inFlight and its notes untouched, so the
    // steps below have not happened for it.
    if (finishAfterInflating(context))
        return;
    inFlight.remove(reply);
    const bool wasCutOff = cutOffs.contains(reply);
    // take() on a missing key returns a default value, which equals Silence. That is why wasCutOff
    // is read first and decides whether reason means anything.
    CutOff reason = cutOffs.take(reply);
    const QList<QSslError> certificateErrors = tlsErrors.take(reply);
    qDebug() << "QNetworkReply::finished" << requestNumber(context.type);
    bool cutOffNow = wasCutOff;
    const bool compressed = inflating.remove(reply) > 0;
    if (!wasCutOff && !compressed) {
        // Unread bytes count before they are copied: with a limit of 100, 90 in the buffer and 20
        // waiting, the reply is refused instead of growing the buffer to 110.
        if (context.buffer->size() + reply->bytesAvailable() > replyLimit) {
            cutOffNow = true;
            reason = CutOff::TooLarge;
        } else {
            context.buffer->append(reply->readAll());
        }
    }
    auto outcome = std::make_shared<Outcome>();
    outcome->type = context.type;
    outcome->login = context.login;
    outcome->generation = context.generation;
    // Tested before reply->error(), because our own abort also shows up there, as a cancelled
    // operation, and would hide the real reason.
    if (cutOffNow) {
        qDebug() << "QNetworkReply: cut off," << int(reason);
        outcome->failed = true;
        outcome->error = cutOffMessage(reason);
    } else if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "QNetworkReply::errorCode"
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        outcome->failed = true;
        // Without noted certificate errors a failed handshake takes the general path below, with
        // the network layer's text.
        if (reply->error() == QNetworkReply::SslHandshakeFailedError && !certificateErrors.isEmpty())
            outcome->error = tlsFailureMessage(certificateErrors, caFileUnreadable);
        else
            outcome->error = failedReplyMessage(*context.buffer, reply->error() == QNetworkReply::ConnectionRefusedError
                                                                     ? connectionRefusedText(reply->url())
                                                                     : reply->errorString());
    } else {
        outcome->body = *context.buffer;
    }
    // Not deleted directly, as this runs inside the reply's own signal. The buffer goes with the
    // reply, so whatever is needed later is already copied into the outcome.
    reply->deleteLater();
    if (!outcome->failed && outcome->body.size() >= kDecodeElsewhereBytes) {
        // Parsing grows with the reply: not on this thread.
        outcome->decoding = true;
        // The worker gets copies of its own and never sees the outcome or the manager; the force
        // flag is read here for the same reason.
        const RequestType type = outcome->type;
        const QByteArray body = outcome->body;
        const bool forced = forcedSuccessApplies(type);
        outcome->body.clear();
        // The manager is its parent: if the manager goes first, the watcher goes too and the
        // decoded result is never delivered.
        auto* watcher = new QFutureWatcher<std::function<void(HttpConnectionManager&)>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, outcome] {
            outcome->deliver = watcher->result();
            outcome->decoded = true;
            watcher->deleteLater();
            tellReady();
        });
        // Set after the connection above, so that a decoding which ends very quickly is still
        // noticed.
        watcher->setFuture(QtConcurrent::run([type, body, forced] { return decodeReply(type, body, forced); }));
    }
    // Queued even while its body is still being decoded, to hold its place: a small reply that
    // finishes next waits behind it.
    tell(outcome);
}

void HttpConnectionManager::tell(const std::shared_ptr<Outcome>& outcome)
{
    outcomes.push_back(outcome);
    tellReady();
}

bool HttpConnectionManager::tellReady()
{
    // A receiver may end this manager, or wait in a loop of its own in which
    // the next outcomes are told (each is taken off the queue first).
    QPointer<HttpConnectionManager> self(this);
    while (!outcomes.empty() && (!outcomes.front()->decoding || outcomes.front()->decoded)) {
        const std::shared_ptr<Outcome> next = outcomes.front();
        outcomes.pop_front();
        tellOne(*next);
        // After the manager is deleted no member may be touched, not even the queue in the loop's
        // condition.
        if (!self)
            return false;
    }
    return true;
}

void HttpConnectionManager::tellOne(const Outcome& outcome)
{
    // Ended meanwhile by a log-out or abandonRequests: nothing is told.
    if (outcome.login != g_login.load() || outcome.generation != generation)
        return;
    QPointer<HttpConnectionManager> self(this);
    try {
        if (outcome.failed) {
            emit SignalErrorOccured(outcome.error);
        } else if (outcome.decoding) {
            if (outcome.type == RequestType::Token)
                setTokenServerUrl(baseUrl);
            outcome.deliver(*this);
        } else {
            // A small body is read here, on the manager's thread, and only when its turn comes.
            const EnvelopeResult envelope = readReplyEnvelope(outcome.type, outcome.body);
            if (envelope.success) {
                // Stored before the signal goes out, so a receiver that sends its next request
                // from the slot can already attach the new token.
                if (outcome.type == RequestType::Token)
                    setTokenServerUrl(baseUrl);
                DispatchReply(outcome.type, envelope.value);
            } else {
                emit SignalErrorOccured(envelope.error);
            }
        }
    } catch (const Json::ShapeError& e) {
        // The manager may have been deleted by a receiver before the exception arrived; emitting
        // on it would then use freed memory.
        if (self)
            emit SignalErrorOccured(e.what());
    } catch (...) {
        if (self)
            emit SignalErrorOccured("error occured");
    }
}

void HttpConnectionManager::dropReply(QNetworkReply* reply)
{
    qDebug() << "QNetworkReply: dropped, sent before the log-out";
    // The maps are keyed by address. An entry left behind could be picked up by a later reply
    // allocated at the same place.
    inFlight.remove(reply);
    cutOffs.remove(reply);
    tlsErrors.remove(reply);
    inflating.remove(reply);
    // Comes before abort(), whose immediate finished signal would otherwise re-enter
    // OnReplyFinished.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void HttpConnectionManager::DispatchReply(RequestType type, const QJsonValue& value)
{
    const RequestSpec* spec = requestSpec(type);
    if (!spec) {
        emit SignalErrorOccured(unknownRequestTypeMessage(type));
        return;
    }
    // Counterpart of decodeReply for small bodies: reading and emitting happen in one call. A
    // ShapeError thrown by it is turned into an error signal in tellOne.
    spec->reply.emitReply(*this, value);
}

} // namespace Http
