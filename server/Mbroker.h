#pragma once
#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>
#include <string>

class QThread;
class MbConnectionHandler;

// Consumer of the main server's progress messages: one AMQP connection,
// a queue per message kind for the signed-in user and the followed task,
// explicit acknowledgement, one Qt signal per message.
//
// Every call returns at once; the broker work runs in order on the client's
// own thread and messages arrive as queued signals on the owner's thread.
class Mbroker : public QObject
{
    Q_OBJECT
public:
    Mbroker(const std::string& host, int port, bool consumeIterations,
            const std::string& queueNameOverride, bool ownTaskQueue);
    ~Mbroker() override;

    void Connect();
    void StartConsuming();
    void StopConsuming();
    void RemoveQueues();
    void Close();
    void SendHeartbeat();
    bool IsConnected() const;
    // True from Connect until that attempt has reached the broker or given
    // up: a slow broker is not yet a lost one.
    bool IsConnecting() const;
    // True while the broker has confirmed every consumer StartConsuming asked for.
    bool IsConsuming() const;

    const std::string& iterationsQueueName() const { return m_iterationsQueue; }
    const std::string& taskQueueName() const { return m_taskQueue; }

    // A message body is the message's JSON text written as one JSON string;
    // this answers the text inside it (a body that is already an object
    // comes back unchanged).
    static std::string cleanMessageBody(const std::string& body);

    static constexpr const char* kIterationsExchange = "oxel.iterations";
    static constexpr const char* kTaskExchange = "oxel.finished.tasks";

signals:
    void SignalIterationMessage(std::string msg);
    void SignalTaskFinishedMessage(std::string msg);

private:
    template <class F>
    void post(F&& f);

    std::string m_host;
    int m_port = 0;
    std::string m_userName;
    std::string m_password;
    std::string m_virtualHost = "/";
    std::string m_iterationsExchange = kIterationsExchange;
    std::string m_taskExchange = kTaskExchange;
    std::string m_iterationsQueue;
    std::string m_taskQueue;
    std::string m_queueNameOverride;
    bool m_consumeIterations = true;
    bool m_ownTaskQueue = true;
    int m_expectedConsumers = 0;

    std::shared_ptr<std::atomic<bool>> m_connected;
    std::shared_ptr<std::atomic<int>> m_consumers;
    // Connection attempts asked for, and those that have ended on the
    // client's thread.
    unsigned m_opensAsked = 0;
    std::shared_ptr<std::atomic<unsigned>> m_opensEnded;
    QThread* m_thread = nullptr;
    MbConnectionHandler* m_handler = nullptr;
};
