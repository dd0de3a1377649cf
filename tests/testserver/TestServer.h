#pragma once
#include "tests/testserver/GzipBody.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

#include <algorithm>
#include <functional>
#include <memory>

// A stand-in for the platform's servers: HTTP or HTTPS on 127.0.0.1 on a port
// of its own, recording every request and answering canned replies per path.
// Used by the tests of every screen that talks to a server.
namespace testserver {

struct RecordedRequest
{
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // the request target exactly as sent (origin or absolute form)
    QByteArray rawPath; // path part of the target, still percent-encoded
    QString path;       // path part, percent-decoded
    QByteArray query;   // text after "?", still percent-encoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool tls = false;

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct CannedReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool hang = false;  // read the request, never answer
    int pieces = 1;     // the body goes out in this many pieces ...
    int pieceGapMs = 0; // ... one every so many milliseconds, the first with the headers
    // A body of this many bytes made while it is sent, never held whole (a
    // JSON object when it has room for one); body and pieces are then unused.
    qint64 generatedSize = -1;
    bool declareLength = true; // false: no Content-Length; the body ends when the server closes
    int pieceBytes = 0;        // generated bodies: this many bytes every pieceGapMs (0: as fast as they go)
    QByteArray contentEncoding = {}; // sent as Content-Encoding
    std::shared_ptr<const GzipBody> gzip = {}; // generated bodies: sent in this compressed form
    QByteArray lengthHeader = {};   // sent as Content-Length in place of the true one

    static CannedReply json(const QByteArray& body, int status = 200) { return {status, body, "application/json", false}; }
    static CannedReply html(const QByteArray& body, int status = 200) { return {status, body, "text/html", false}; }
    static CannedReply never() { return {200, {}, {}, true}; }
    // A reply of size bytes, made on the fly: with its Content-Length, or
    // without one (ended by closing the connection).
    static CannedReply huge(qint64 size, bool declareLength = true)
    {
        CannedReply r = json({});
        r.generatedSize = size;
        r.declareLength = declareLength;
        return r;
    }
    // A generated reply of size bytes sent gzip-compressed (about a
    // thousandth of that on the wire), asked for or not: a gzip bomb when
    // size is large. Compressed here, once for every request it answers.
    static CannedReply gzipped(qint64 size)
    {
        CannedReply r = huge(size);
        r.contentEncoding = "gzip";
        r.gzip = std::make_shared<const GzipBody>(size);
        return r;
    }
    // A server that keeps a reply of size bytes coming, bytes at a time every
    // gapMs, so that it is never silent for long.
    static CannedReply drip(qint64 size, int bytes, int gapMs)
    {
        CannedReply r = huge(size);
        r.pieceBytes = std::max(1, bytes);
        r.pieceGapMs = gapMs;
        return r;
    }
    // A slow server that keeps sending: the whole reply takes (pieces - 1) * gapMs.
    static CannedReply trickle(const QByteArray& body, int pieces, int gapMs)
    {
        CannedReply r = json(body);
        r.pieces = pieces;
        r.pieceGapMs = gapMs;
        return r;
    }
};

class TestServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode { Http, Https };

    explicit TestServer(QObject* parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 on a free port (or the given one). HTTPS needs the PEM certificate
    // (with its chain) and key files.
    bool start(Mode mode, const QString& certFile = QString(), const QString& keyFile = QString(),
               quint16 port = 0);

    Mode mode() const { return m_mode; }
    quint16 port() const { return serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"
    QString baseUrl() const;

    // Replies by decoded path ("/identity/get_users"); an absent path gets
    // the default reply ({"result":"success"} unless changed).
    void setReply(const QString& path, const CannedReply& reply);
    void setReply(const QString& path, const QByteArray& jsonBody, int status = 200);
    void setDefaultReply(const CannedReply& reply);
    void clearReplies();

    // Answers computed per request; wins over the canned replies.
    void setHandler(std::function<CannedReply(const RecordedRequest&)> handler);

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    RecordedRequest lastRequest() const { return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }

    // Runs the event loop until count requests arrived or the time ran out.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Connections whose TLS handshake failed (the client refused us).
    int failedHandshakes() const { return m_failedHandshakes; }
    // Body bytes written of generated replies, over all connections.
    qint64 generatedBytesSent() const { return m_generatedBytesSent; }

    // The bytes of a generated body from offset on (count of them).
    static QByteArray generatedBody(qint64 size, qint64 offset, qint64 count);

signals:
    void requestReceived(const testserver::RecordedRequest& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    friend class Connection;
    CannedReply replyFor(const RecordedRequest& request) const;
    void record(const RecordedRequest& request);

    Mode m_mode = Mode::Http;
    QByteArray m_certPem;
    QByteArray m_keyPem;
    QHash<QString, CannedReply> m_replies;
    CannedReply m_default = CannedReply::json(R"({"result":"success"})");
    std::function<CannedReply(const RecordedRequest&)> m_handler;
    QList<RecordedRequest> m_requests;
    int m_failedHandshakes = 0;
    qint64 m_generatedBytesSent = 0;
};

// The reason phrase of an HTTP status ("Not Found").
QByteArray reasonPhrase(int status);

} // namespace testserver
