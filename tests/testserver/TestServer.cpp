/*
 * Accepts connections on the loopback address, parses HTTP/1.1 requests out of the byte stream and
 * writes the reply that a handler or the table of canned replies gives for them.
 * incomingConnection gives each accepted socket a Connection, which buffers input, takes one
 * request at a time, gets its reply from replyFor and then has record store the request. Ordinary
 * bodies go out whole or in timed pieces, while pump makes generated ones as the socket drains.
 * Everything is driven by the event loop, so a test has to keep that running, for instance through
 * waitForRequests.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/testserver/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace testserver {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A code outside the list still gets a phrase, so status 418 goes out as "HTTP/1.1 418
    // Status".
    default: return "Status";
    }
}

// One client connection: reads requests one after another (keep-alive) and
// answers each in turn.
class TestServer::Connection : public QObject
{
public:
    // The socket is the parent, so its deleteLater on disconnect also deletes this object and
    // cancels the timers that use it as context.
    Connection(TestServer* server, QSslSocket* socket) : QObject(socket), m_server(server), m_socket(socket)
    {
        connect(socket, &QIODevice::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // An error counts as a failed handshake only in HTTPS mode while the socket is not
        // encrypted; the flag keeps a second error on the same connection from counting again.
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_server && m_socket->isEncrypted() == false && m_server->m_mode == Mode::Https && !m_handshakeCounted) {
                m_handshakeCounted = true;
                ++m_server->m_failedHandshakes;
            }
        });
    }

private:
    void onReadyRead()
    {
        // One read may hold half a request or several, so bytes gather in m_buffer and parseOne
        // runs until it finds no further whole request.
        m_buffer += m_socket->readAll();
        while (parseOne()) {
        }
    }

    // Answers true when one whole request was taken from the buffer.
    bool parseOne()
    {
        // While a reply is still going out, later requests wait in m_buffer, which keeps the
        // replies in request order. After a hang nothing more is parsed on this connection.
        if (m_hung || !m_pending.isEmpty() || m_generatedSize >= 0)
            return false;
        const int headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        RecordedRequest r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Lower-case names are what RecordedRequest::header looks up. When a header is
            // repeated, the last one wins.
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = r.headers.value("content-length", "0").toInt();
        // The 4 is the blank line's "\r\n\r\n": with headerEnd at 120 and a length of 30, nothing
        // is taken until 154 bytes are there.
        if (m_buffer.size() < headerEnd + 4 + length)
            return false;
        r.body = m_buffer.mid(headerEnd + 4, length);
        m_buffer.remove(0, headerEnd + 4 + length);

        QByteArray originForm = r.target;
        if (originForm.startsWith("http://") || originForm.startsWith("https://")) {
            // A proxy request names the whole URL.
            const int slash = originForm.indexOf('/', originForm.indexOf("//") + 2);
            originForm = slash < 0 ? QByteArray("/") : originForm.mid(slash);
        }
        const int q = originForm.indexOf('?');
        r.rawPath = q < 0 ? originForm : originForm.left(q);
        r.query = q < 0 ? QByteArray() : originForm.mid(q + 1);
        r.path = QUrl::fromPercentEncoding(r.rawPath);
        r.tls = m_socket->isEncrypted();

        // The reply is chosen before the request is recorded, so a slot on requestReceived that
        // changes the replies affects the next request, not this one.
        const CannedReply reply = m_server->replyFor(r);
        m_server->record(r);
        if (reply.hang) {
            m_hung = true;
            return false;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        const bool generated = reply.generatedSize >= 0;
        const std::shared_ptr<const GzipBody> gzip = generated ? reply.gzip : nullptr;
        // For a compressed body this is the compressed size, as both Content-Length and pump count
        // the bytes sent.
        const qint64 bodySize = gzip ? gzip->size() : generated ? reply.generatedSize : reply.body.size();
        if (!reply.contentEncoding.isEmpty())
            out += "Content-Encoding: " + reply.contentEncoding + "\r\n";
        if (!reply.lengthHeader.isEmpty())
            out += "Content-Length: " + reply.lengthHeader + "\r\n";
        else if (!generated || reply.declareLength)
            out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
        // Without a Content-Length only the end of the connection tells the client that the body
        // is complete, so keep-alive is ruled out.
        const bool close = r.header("connection").toLower() == "close" || (generated && !reply.declareLength);
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        if (generated) {
            m_socket->write(out);
            m_closeAfter = close;
            m_generatedSize = bodySize;
            m_gzip = gzip;
            m_generatedAt = 0;
            m_pieceBytes = reply.pieceBytes;
            m_pieceGapMs = reply.pieceGapMs;
            // A kept-alive connection can serve several generated replies; the unique connection
            // keeps pump from being attached once more for each of them.
            connect(m_socket, &QIODevice::bytesWritten, this, &Connection::pump, Qt::UniqueConnection);
            connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &Connection::pump, Qt::UniqueConnection);
            pump();
            return false;
        }
        const int pieces = std::max(1, std::min(reply.pieces, int(reply.body.size())));
        // Rounded up, so the count of pieces is an upper limit: 10 bytes in 3 pieces go as 4, 4
        // and 2, but 5 bytes in 4 pieces go as 2, 2 and 1.
        const int pieceSize = pieces > 1 ? (int(reply.body.size()) + pieces - 1) / pieces : int(reply.body.size());
        for (int at = 0; at < reply.body.size(); at += std::max(1, pieceSize))
            m_pending.append(reply.body.mid(at, pieceSize));
        m_socket->write(out + (m_pending.isEmpty() ? QByteArray() : m_pending.takeFirst()));
        m_closeAfter = close;
        if (m_pending.isEmpty()) {
            finishReply();
            return true;
        }
        sendNextPieceLater(reply.pieceGapMs);
        return false;
    }

    // Needs a non-empty m_pending. The lambda takes one piece per timeout and starts the next
    // timer itself, until the last piece ends the reply.
    void sendNextPieceLater(int gapMs)
    {
        QTimer::singleShot(gapMs, this, [this, gapMs] {
            m_socket->write(m_pending.takeFirst());
            if (!m_pending.isEmpty()) {
                sendNextPieceLater(gapMs);
                return;
            }
            finishReply();
            // Requests that came meanwhile on this connection.
            while (parseOne()) {
            }
        });
    }

    // Writes the next part of a generated body: as much as keeps the socket's
    // queue short, or one piece per gap for a slow one.
    void pump()
    {
        // Socket signals also arrive during a gap; without this check they would send the next
        // piece early.
        if (m_generatedSize < 0 || m_waitingForGap)
            return;
        // Counts plain and encrypted bytes together, so even a body of gigabytes takes only about
        // this much memory per connection.
        const qint64 queueCap = 256 * 1024;
        while (m_generatedAt < m_generatedSize && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < queueCap) {
            const qint64 n = std::min<qint64>(m_pieceBytes > 0 ? m_pieceBytes : 64 * 1024, m_generatedSize - m_generatedAt);
            m_socket->write(m_gzip ? m_gzip->bytes(m_generatedAt, n)
                                   : TestServer::generatedBody(m_generatedSize, m_generatedAt, n));
            m_generatedAt += n;
            if (m_server)
                m_server->m_generatedBytesSent += n;
            // The last piece starts no timer but falls through to the end of the reply.
            if (m_pieceBytes > 0 && m_generatedAt < m_generatedSize) {
                m_waitingForGap = true;
                QTimer::singleShot(m_pieceGapMs, this, [this] {
                    m_waitingForGap = false;
                    pump();
                });
                return;
            }
        }
        if (m_generatedAt < m_generatedSize)
            return;
        // Cleared first, as parseOne refuses to work while a generated body is set. The waiting
        // requests are parsed from a fresh event loop turn because pump may itself have been
        // called by parseOne.
        m_generatedSize = -1;
        finishReply();
        QTimer::singleShot(0, this, [this] {
            while (parseOne()) {
            }
        });
    }

    void finishReply()
    {
        // disconnectFromHost lets the queued bytes go out before it closes the connection.
        if (m_closeAfter)
            m_socket->disconnectFromHost();
    }

    QPointer<TestServer> m_server;
    QSslSocket* m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_pending; // pieces of a reply still to send
    bool m_closeAfter = false;
    qint64 m_generatedSize = -1; // of the generated body being sent; -1: none
    qint64 m_generatedAt = 0;
    std::shared_ptr<const GzipBody> m_gzip; // the generated body is this, compressed
    int m_pieceBytes = 0;
    int m_pieceGapMs = 0;
    bool m_waitingForGap = false;
    bool m_hung = false;
    bool m_handshakeCounted = false;
};

TestServer::TestServer(QObject* parent) : QTcpServer(parent) {}

// Depends on its arguments alone, so a body cut at any offsets joins up again. The head has 31
// bytes and the tail 2: size 40 gives 7 filler bytes between them, and a size below 33 is filler
// only. The range must lie within size.
QByteArray TestServer::generatedBody(qint64 size, qint64 offset, qint64 count)
{
    static const QByteArray head = R"({"result":"success","padding":")";
    static const QByteArray tail = R"("})";
    const bool json = size >= head.size() + tail.size();
    QByteArray out(int(count), 'x');
    if (!json)
        return out;
    // Only the first and the last few bytes differ from the filler.
    for (qint64 at = offset; at < std::min<qint64>(offset + count, head.size()); ++at)
        out[int(at - offset)] = head[int(at)];
    // For size 40, offset 30 and count 10 the tail starts at 38 and lands in out[8] and out[9].
    for (qint64 at = std::max(offset, size - tail.size()); at < offset + count; ++at)
        out[int(at - offset)] = tail[int(at - (size - tail.size()))];
    return out;
}

TestServer::~TestServer()
{
    close();
}

// Certificate and key are parsed here so that an unusable file fails the start rather than every
// later handshake. With port 0 the system picks a free port, which port() then tells.
bool TestServer::start(Mode mode, const QString& certFile, const QString& keyFile, quint16 port)
{
    m_mode = mode;
    if (mode == Mode::Https) {
        QFile cert(certFile), key(keyFile);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        m_certPem = cert.readAll();
        m_keyPem = key.readAll();
        if (QSslCertificate::fromData(m_certPem).isEmpty())
            return false;
        if (QSslKey(m_keyPem, QSsl::Ec).isNull() && QSslKey(m_keyPem, QSsl::Rsa).isNull())
            return false;
    }
    return listen(QHostAddress::LocalHost, port);
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_mode == Mode::Https ? "https" : "http", host(), QString::number(port()));
}

void TestServer::setReply(const QString& path, const CannedReply& reply)
{
    m_replies.insert(path, reply);
}

void TestServer::setReply(const QString& path, const QByteArray& jsonBody, int status)
{
    m_replies.insert(path, CannedReply::json(jsonBody, status));
}

void TestServer::setDefaultReply(const CannedReply& reply)
{
    m_default = reply;
}

// The default reply and the handler stay in force.
void TestServer::clearReplies()
{
    m_replies.clear();
}

void TestServer::setHandler(std::function<CannedReply(const RecordedRequest&)> handler)
{
    m_handler = std::move(handler);
}

// The lookup uses the decoded path without the query, so "/a?x=1" and "/a?x=2" share one reply.
CannedReply TestServer::replyFor(const RecordedRequest& request) const
{
    if (m_handler)
        return m_handler(request);
    return m_replies.value(request.path, m_default);
}

void TestServer::record(const RecordedRequest& request)
{
    m_requests.append(request);
    emit requestReceived(request);
}

// The count is the total since the last clearRequests, not the number of new ones: with two
// recorded, waiting for one more takes a count of 3.
bool TestServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(qint64(timeoutMs) * kSanitizerTimeScale);
    while (m_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= count;
}

void TestServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Made before the handshake starts, so its error handler is in place when a client refuses the
    // certificate. The socket owns it.
    new Connection(this, socket);
    if (m_mode == Mode::Https) {
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        const QList<QSslCertificate> chain = QSslCertificate::fromData(m_certPem);
        socket->setLocalCertificateChain(chain);
        QSslKey key(m_keyPem, QSsl::Ec);
        if (key.isNull())
            key = QSslKey(m_keyPem, QSsl::Rsa);
        socket->setPrivateKey(key);
        // Comes last, as the handshake uses the certificate chain and key set above.
        socket->startServerEncryption();
    }
}

} // namespace testserver
