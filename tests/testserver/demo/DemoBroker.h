#pragma once
#include <QString>

#include <string>

struct amqp_connection_state_t_;

namespace testserver {

// The stand-in trainer's side of the broker: publishes progress and end
// messages to the exchanges the program consumes, as the platform does.
class DemoBroker
{
public:
    DemoBroker(QString host, int port, QString user, QString password);
    ~DemoBroker();
    DemoBroker(const DemoBroker&) = delete;
    DemoBroker& operator=(const DemoBroker&) = delete;

    // The message's JSON text goes out written as one JSON string, routed by
    // the user's key. Reconnects once when the connection was lost.
    bool publish(const char* exchange, const std::string& userKey, const QByteArray& json);
    QString lastError() const { return m_error; }

private:
    bool connect();
    void disconnect();

    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_password;
    amqp_connection_state_t_* m_connection = nullptr;
    QString m_error;
};

} // namespace testserver
