#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

class QSocketNotifier;
struct amqp_connection_state_t_;

// What one broker client declares, binds and consumes.
struct MbQueuePlan
{
    std::string host;
    int port = 0;
    std::string userName;
    std::string password;
    std::string virtualHost;
    std::string userKey;       // routing key of both bindings
    std::string jobKey;        // followed task when the queues were named
    std::string taskExchange;
    std::string taskQueue;
    bool ownTaskQueue = true;  // declare, bind, delete and filter the task queue
    std::string iterationsExchange;
    std::string iterationsQueue; // empty: iterations are not consumed
};

// The broker connection of one Mbroker: rabbitmq-c calls, run on the
// client's worker thread, the socket watched by a QSocketNotifier there.
// Reports received messages by signals (queued to the client's thread).
class MbConnectionHandler : public QObject
{
    Q_OBJECT
public:
    // `opensEnded` counts the open calls that have returned.
    MbConnectionHandler(std::shared_ptr<std::atomic<bool>> connected,
                        std::shared_ptr<std::atomic<int>> consumers,
                        std::shared_ptr<std::atomic<unsigned>> opensEnded);
    ~MbConnectionHandler() override;

    bool isConnected() const { return m_connected->load(); }

    // Worker-thread operations, called in order.
    void open(const MbQueuePlan& plan);
    void startConsuming();
    void stopConsuming();
    void removeQueues();
    void close();
    void sendHeartbeat();
    void shutdown();

    // Channel numbers of the two consumers.
    static constexpr int kTaskChannel = 1;
    static constexpr int kIterationsChannel = 2;

signals:
    void iterationMessage(QByteArray text);
    void taskFinishedMessage(QByteArray text);

private:
    void onReady();
    void onError(const std::string& message);
    void onHeartbeat();
    void onClosed();
    void readAvailable();
    void handleDelivery(int channel, const std::string& body, quint64 deliveryTag);
    bool rpcOk(const char* what, int channel);
    void consume(int channel, const std::string& queue, std::string& tag, const char* kind);
    void cancel(int channel, std::string& tag);
    void tearDown();
    bool acceptMessage(const std::string& text, bool keysRequired) const;

    std::shared_ptr<std::atomic<bool>> m_connected;
    std::shared_ptr<std::atomic<int>> m_consumers;
    std::shared_ptr<std::atomic<unsigned>> m_opensEnded;
    amqp_connection_state_t_* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    MbQueuePlan m_plan;
    bool m_taskChannelOpen = false;
    bool m_iterationsChannelOpen = false;
    std::string m_iterationsTag;
    std::string m_taskTag;
};
