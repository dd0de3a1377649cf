/*
 * Publishes messages to an AMQP broker through librabbitmq, over one connection that is opened at
 * the first message and kept for later ones. publish calls connect, which logs in, opens the
 * channel and declares the exchanges; m_connection is set only after all of that succeeded, so a
 * non-null pointer means a channel that was opened. A failed send drops the connection and tries
 * once more.
 */
#include "tests/testserver/demo/DemoBroker.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

namespace testserver {

namespace {
constexpr amqp_channel_t kChannel = 1;

// Reads the outcome of the latest RPC on the connection, so it has to be called before the next
// one replaces it.
bool rpcOk(amqp_connection_state_t c)
{
    return amqp_get_rpc_reply(c).reply_type == AMQP_RESPONSE_NORMAL;
}
} // namespace

DemoBroker::DemoBroker(QString host, int port, QString user, QString password)
    : m_host(std::move(host)), m_port(port), m_user(std::move(user)), m_password(std::move(password))
{
}

DemoBroker::~DemoBroker()
{
    disconnect();
}

bool DemoBroker::connect()
{
    if (m_connection)
        return true;
    amqp_connection_state_t c = amqp_new_connection();
    // The connection owns the socket, so amqp_destroy_connection frees both on each failure path.
    amqp_socket_t* socket = amqp_tcp_socket_new(c);
    if (!socket || amqp_socket_open(socket, m_host.toUtf8().constData(), m_port) != AMQP_STATUS_OK) {
        m_error = QStringLiteral("cannot reach the broker at %1:%2").arg(m_host).arg(m_port);
        amqp_destroy_connection(c);
        return false;
    }
    // The second 0 turns heartbeats off: nothing services the connection between two messages, so
    // it could not answer them.
    const amqp_rpc_reply_t login = amqp_login(c, "/", 0, AMQP_DEFAULT_FRAME_SIZE, 0, AMQP_SASL_METHOD_PLAIN,
                                              m_user.toUtf8().constData(), m_password.toUtf8().constData());
    if (login.reply_type != AMQP_RESPONSE_NORMAL) {
        m_error = QStringLiteral("the broker refused the login");
        amqp_destroy_connection(c);
        return false;
    }
    amqp_channel_open(c, kChannel);
    bool ok = rpcOk(c);
    // The program declares the same exchanges; declaring them here too lets
    // a message go out before the program ever connected.
    for (const char* exchange : {"oxel.iterations", "oxel.finished.tasks"}) {
        if (!ok)
            break;
        // The flags make the exchange durable. A broker refuses to declare an existing exchange
        // again with other settings, so these must match the program's.
        amqp_exchange_declare(c, kChannel, amqp_cstring_bytes(exchange), amqp_cstring_bytes("direct"), 0, 1, 0, 0,
                              amqp_empty_table);
        ok = rpcOk(c);
    }
    if (!ok) {
        m_error = QStringLiteral("the broker refused the channel or the exchanges");
        amqp_connection_close(c, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(c);
        return false;
    }
    m_connection = c;
    return true;
}

void DemoBroker::disconnect()
{
    if (!m_connection)
        return;
    amqp_channel_close(m_connection, kChannel, AMQP_REPLY_SUCCESS);
    amqp_connection_close(m_connection, AMQP_REPLY_SUCCESS);
    amqp_destroy_connection(m_connection);
    m_connection = nullptr;
}

bool DemoBroker::publish(const char* exchange, const std::string& userKey, const QByteArray& json)
{
    // The platform sends the message's JSON text as one JSON string.
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromUtf8(json)}).toJson(QJsonDocument::Compact);
    // Cutting off the array's brackets leaves just the quoted and escaped string: ["hi"] becomes
    // "hi".
    const QByteArray body = array.mid(1, array.size() - 2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connect())
            return false;
        amqp_bytes_t bytes{size_t(body.size()), const_cast<char*>(body.constData())};
        // AMQP_STATUS_OK means the message was handed to the connection; the broker sends no
        // answer to it.
        if (amqp_basic_publish(m_connection, kChannel, amqp_cstring_bytes(exchange), amqp_cstring_bytes(userKey.c_str()), 0,
                               0, nullptr, bytes)
            == AMQP_STATUS_OK)
            return true;
        m_error = QStringLiteral("publishing to %1 failed").arg(QString::fromLatin1(exchange));
        disconnect();
    }
    return false;
}

} // namespace testserver
