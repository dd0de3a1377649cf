#pragma once
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

// A plain rabbitmq-c connection of the test itself: publishes messages and
// looks at queues, as the main server would.
class TestPublisher
{
public:
    TestPublisher(const QString& host, int port, const QString& user, const QString& password)
    {
        m_connection = amqp_new_connection();
        amqp_socket_t* socket = amqp_tcp_socket_new(m_connection);
        if (amqp_socket_open(socket, host.toUtf8().constData(), port) != AMQP_STATUS_OK)
            return;
        const amqp_rpc_reply_t r = amqp_login(m_connection, "/", 0, AMQP_DEFAULT_FRAME_SIZE, 0, AMQP_SASL_METHOD_PLAIN,
                                              user.toUtf8().constData(), password.toUtf8().constData());
        m_ok = r.reply_type == AMQP_RESPONSE_NORMAL && openChannel();
    }
    ~TestPublisher() { amqp_destroy_connection(m_connection); }
    bool ok() const { return m_ok; }

    bool publish(const std::string& exchange, const std::string& routingKey, const std::string& body)
    {
        amqp_bytes_t b{body.size(), const_cast<char*>(body.data())};
        return amqp_basic_publish(m_connection, m_channel, amqp_cstring_bytes(exchange.c_str()),
                                  amqp_cstring_bytes(routingKey.c_str()), 0, 0, nullptr, b)
            == AMQP_STATUS_OK;
    }

    // Number of ready messages, or -1 when the queue does not exist.
    int queueMessages(const std::string& queue)
    {
        const amqp_queue_declare_ok_t* ok = passiveDeclare(queue);
        return ok ? int(ok->message_count) : -1;
    }

    // Number of consumers, or -1 when the queue does not exist.
    int queueConsumers(const std::string& queue)
    {
        const amqp_queue_declare_ok_t* ok = passiveDeclare(queue);
        return ok ? int(ok->consumer_count) : -1;
    }

    void declareQueue(const std::string& queue)
    {
        amqp_queue_declare(m_connection, m_channel, amqp_cstring_bytes(queue.c_str()), 0, 0, 0, 0, amqp_empty_table);
    }
    void deleteQueue(const std::string& queue)
    {
        amqp_queue_delete(m_connection, m_channel, amqp_cstring_bytes(queue.c_str()), 0, 0);
    }

private:
    const amqp_queue_declare_ok_t* passiveDeclare(const std::string& queue)
    {
        const amqp_queue_declare_ok_t* ok = amqp_queue_declare(
            m_connection, m_channel, amqp_cstring_bytes(queue.c_str()), 1, 0, 0, 0, amqp_empty_table);
        if (ok)
            return ok;
        // A passive declare of a missing queue closes the channel.
        const amqp_rpc_reply_t r = amqp_get_rpc_reply(m_connection);
        if (r.reply_type == AMQP_RESPONSE_SERVER_EXCEPTION && r.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            amqp_channel_close_ok_t closeOk{};
            amqp_send_method(m_connection, m_channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &closeOk);
        }
        ++m_channel;
        openChannel();
        return nullptr;
    }

    bool openChannel()
    {
        amqp_channel_open(m_connection, m_channel);
        return amqp_get_rpc_reply(m_connection).reply_type == AMQP_RESPONSE_NORMAL;
    }
    amqp_connection_state_t m_connection = nullptr;
    amqp_channel_t m_channel = 1;
    bool m_ok = false;
};

inline std::string quoted(const std::string& json)
{
    // The server writes the message's JSON text as one JSON string.
    const QByteArray doc = QJsonDocument(QJsonArray{QString::fromStdString(json)}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2).toStdString();
}

// A RabbitMQ of the test's own (scripts/services/rabbitmq with a state folder
// of its own), so that stopping and starting it again touches no other test.
// A restart keeps its port.
class OwnRabbitMq
{
public:
    OwnRabbitMq() : m_script(QStringLiteral(OXEL_SOURCE_DIR) + "/scripts/services/rabbitmq") {}
    ~OwnRabbitMq() { stop(); }
    OwnRabbitMq(const OwnRabbitMq&) = delete;
    OwnRabbitMq& operator=(const OwnRabbitMq&) = delete;
    bool start() { return QProcess::execute(m_script, {"start", m_state.path()}) == 0; }
    bool stop() { return QProcess::execute(m_script, {"stop", m_state.path()}) == 0; }
    // The same with the event loop going, as when the broker restarts
    // elsewhere: timers tick and the in-process test server answers.
    // Under load a restart takes longer than a request's time-out.
    bool startServing() { return runServing("start"); }
    bool stopServing() { return runServing("stop"); }
    // A value of the env file that start writes (OXEL_TEST_AMQP_PORT, ...).
    QString env(const char* key) const
    {
        QFile f(m_state.filePath("env"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(QByteArray(key) + "="))
                return QString::fromUtf8(line.mid(int(qstrlen(key)) + 1));
        return QString();
    }

private:
    bool runServing(const char* command)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(m_script, {QString::fromLatin1(command), m_state.path()});
        if (!script.waitForStarted())
            return false;
        while (script.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            script.waitForFinished(20);
        }
        return script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    QString m_script;
    QTemporaryDir m_state;
};

// A loopback port whose accept queue is full and never drained: the kernel
// drops further connection attempts, so a client's connect hangs there until
// its own time-out, as with a broker that is slow to answer.
class StalledListener
{
public:
    StalledListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(c, F_SETFL, O_NONBLOCK);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(c);
        }
    }
    ~StalledListener()
    {
        for (int c : m_fillers)
            ::close(c);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};
