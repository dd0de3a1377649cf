/*
 * Keeps one AMQP connection to a message broker and turns its deliveries into Qt signals. open
 * connects, logs in and prepares a task channel and, if planned, an iterations channel;
 * startConsuming then asks for deliveries. A socket notifier runs readAvailable, which hands each
 * message to handleDelivery to be checked, acknowledged and emitted. A connection that breaks
 * while in use ends in tearDown, which resets the channel flags, tags and counters together. The
 * connected flag, the consumer count and the count of ended opens are shared atomics, so their
 * other holders can read them without a lock.
 */
#include "server/MbConnectionHandler.h"
#include "core/Log.h"
#include "server/Mbroker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

namespace {

constexpr int kConnectTimeoutSeconds = 10;
// Bounds the wait for the reply to one synchronous call, during which this thread does nothing
// else. rpcOk reports such a timeout but keeps the connection.
constexpr int kRpcTimeoutSeconds = 15;

// Copies by length, as AMQP byte strings carry no terminating NUL. The copy stays valid after the
// library releases or reuses its buffers.
std::string bytesText(amqp_bytes_t bytes)
{
    return std::string(static_cast<const char*>(bytes.bytes), bytes.len);
}

// The result points into the given string and owns nothing, so the string must outlive the call it
// is passed to. The length is taken up to the first NUL.
amqp_bytes_t bytesOf(const std::string& text)
{
    return amqp_cstring_bytes(text.c_str());
}

} // namespace

MbConnectionHandler::MbConnectionHandler(std::shared_ptr<std::atomic<bool>> connected,
                                         std::shared_ptr<std::atomic<int>> consumers,
                                         std::shared_ptr<std::atomic<unsigned>> opensEnded)
    : m_connected(std::move(connected)), m_consumers(std::move(consumers)), m_opensEnded(std::move(opensEnded))
{
}

MbConnectionHandler::~MbConnectionHandler()
{
    tearDown();
}

void MbConnectionHandler::onReady() { consoleLog("mq : ready", 2); }
void MbConnectionHandler::onError(const std::string& message) { consoleLog("mq : error | " + message, 2); }
void MbConnectionHandler::onHeartbeat() { consoleLog("mq : heartbeat", 2); }
void MbConnectionHandler::onClosed() { consoleLog("mq : closed", 2); }

// Drops the connection at once, without the closing handshake that close performs. It may be
// called in any state, repeatedly too: without a connection it only resets the fields, and
// onClosed is reported just once for each connection destroyed.
void MbConnectionHandler::tearDown()
{
    // The notifier goes before the connection, because destroying the connection closes the
    // descriptor it watches.
    delete m_notifier;
    m_notifier = nullptr;
    const bool had = m_connection != nullptr;
    if (m_connection) {
        amqp_destroy_connection(m_connection); // closes the socket
        m_connection = nullptr;
    }
    m_taskChannelOpen = m_iterationsChannelOpen = false;
    m_taskTag.clear();
    m_iterationsTag.clear();
    m_consumers->store(0);
    m_connected->store(false);
    if (had)
        onClosed();
}

// Checks the reply of the last call; a server exception closes its channel
// (or the connection), which the protocol asks us to confirm.
bool MbConnectionHandler::rpcOk(const char* what, int channel)
{
    if (!m_connection)
        return false;
    // The library keeps only the outcome of the latest call, so rpcOk has to follow the call it
    // checks with no other broker call between them.
    const amqp_rpc_reply_t reply = amqp_get_rpc_reply(m_connection);
    switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
        return true;
    case AMQP_RESPONSE_NONE:
        onError(std::string(what) + ": missing reply");
        return false;
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        onError(std::string(what) + ": " + amqp_error_string2(reply.library_error));
        // A timeout leaves the connection in place; any other library error ends it. After a false
        // result callers must therefore test m_connection again before using it.
        if (reply.library_error != AMQP_STATUS_TIMEOUT)
            tearDown();
        return false;
    case AMQP_RESPONSE_SERVER_EXCEPTION:
        if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            // The decoded reply lives in memory owned by the connection, so its text is read
            // before tearDown can free it.
            auto* m = static_cast<amqp_channel_close_t*>(reply.reply.decoded);
            onError(std::string(what) + ": " + bytesText(m->reply_text));
            amqp_channel_close_ok_t ok{};
            amqp_send_method(m_connection, static_cast<amqp_channel_t>(channel), AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
            // Only the channel named in the failed call is marked closed; the other channel goes
            // on working.
            if (channel == kTaskChannel) {
                m_taskChannelOpen = false;
                m_taskTag.clear();
            } else {
                m_iterationsChannelOpen = false;
                m_iterationsTag.clear();
            }
        } else if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            auto* m = static_cast<amqp_connection_close_t*>(reply.reply.decoded);
            onError(std::string(what) + ": " + bytesText(m->reply_text));
            amqp_connection_close_ok_t ok{};
            // Channel 0 carries what concerns the connection as a whole. The confirmation has to
            // be sent before tearDown closes the socket.
            amqp_send_method(m_connection, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
            tearDown();
        } else {
            onError(std::string(what) + ": unexpected server reply");
        }
        return false;
    }
    return false;
}

// Replaces any earlier connection and prepares the channels and queues of the plan, without
// starting consumers. It blocks while it waits for the broker. A failed channel or declaration
// ends the setup early, but may leave the connection and the channels already opened in use.
void MbConnectionHandler::open(const MbQueuePlan& plan)
{
    // Its destructor counts this attempt as ended on every return path, whether it succeeded or
    // failed, after the state has been set.
    struct Ended
    {
        std::atomic<unsigned>& count;
        ~Ended() { count.fetch_add(1); }
    } ended{*m_opensEnded};
    tearDown();
    m_plan = plan;
    m_connection = amqp_new_connection();
    amqp_socket_t* socket = amqp_tcp_socket_new(m_connection);
    if (!socket) {
        onError("cannot create a socket");
        tearDown();
        return;
    }
    timeval connectTimeout{kConnectTimeoutSeconds, 0};
    const int status = amqp_socket_open_noblock(socket, plan.host.c_str(), plan.port, &connectTimeout);
    if (status != AMQP_STATUS_OK) {
        onError("cannot reach " + plan.host + ":" + std::to_string(plan.port) + " (" + amqp_error_string2(status)
                + ")");
        // Destroyed here rather than by tearDown, so onClosed is not reported for a connection
        // that was never made. The other fields are still as the tearDown at the start left them.
        amqp_destroy_connection(m_connection);
        m_connection = nullptr;
        return;
    }
    // Set once the TCP connection stands, before the login; a refused login sets it back through
    // tearDown.
    m_connected->store(true);
    timeval rpcTimeout{kRpcTimeoutSeconds, 0};
    amqp_set_rpc_timeout(m_connection, &rpcTimeout);

    // Heartbeat interval 0: the client asks for none.
    const amqp_rpc_reply_t login = amqp_login(m_connection, plan.virtualHost.c_str(), 0, AMQP_DEFAULT_FRAME_SIZE, 0,
                                              AMQP_SASL_METHOD_PLAIN, plan.userName.c_str(), plan.password.c_str());
    if (login.reply_type != AMQP_RESPONSE_NORMAL) {
        if (login.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION)
            onError(std::string("login failed: ") + amqp_error_string2(login.library_error));
        else if (login.reply_type == AMQP_RESPONSE_SERVER_EXCEPTION && login.reply.id == AMQP_CONNECTION_CLOSE_METHOD)
            onError("login failed: " + bytesText(static_cast<amqp_connection_close_t*>(login.reply.decoded)->reply_text));
        else
            onError("login failed");
        tearDown();
        return;
    }
    onReady();

    // The notifier tells only of bytes waiting in the socket, not of frames the library has
    // already read into its own buffers. That is why startConsuming, stopConsuming and
    // removeQueues call readAvailable themselves after their broker calls.
    m_notifier = new QSocketNotifier(amqp_get_sockfd(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });

    amqp_channel_open(m_connection, kTaskChannel);
    if (!rpcOk("task channel", kTaskChannel))
        return;
    // Set only after the broker has confirmed the channel, as the flag permits later consume,
    // delete and close calls on it.
    m_taskChannelOpen = true;
    // A task queue that is not the plan's own is neither declared nor bound here, and removeQueues
    // does not delete it.
    if (plan.ownTaskQueue) {
        // The flags make the exchange durable and neither passive, auto-deleted nor internal. An
        // exchange that already exists must have matching properties, or the broker closes the
        // channel.
        amqp_exchange_declare(m_connection, kTaskChannel, bytesOf(plan.taskExchange), amqp_cstring_bytes("direct"), 0,
                              1, 0, 0, amqp_empty_table);
        if (!rpcOk("declaring the task exchange", kTaskChannel))
            return;
        // With all four flags 0 the queue is created if absent, and is not durable, exclusive or
        // auto-deleted. It outlives this connection until it is deleted or the broker restarts, so
        // removeQueues has work to do.
        amqp_queue_declare(m_connection, kTaskChannel, bytesOf(plan.taskQueue), 0, 0, 0, 0, amqp_empty_table);
        if (!rpcOk("declaring the task queue", kTaskChannel))
            return;
        // The exchange is direct, so the queue receives only messages whose routing key equals the
        // user key.
        amqp_queue_bind(m_connection, kTaskChannel, bytesOf(plan.taskQueue), bytesOf(plan.taskExchange),
                        bytesOf(plan.userKey), amqp_empty_table);
        if (!rpcOk("binding the task queue", kTaskChannel))
            return;
    }
    // Without an iterations queue the setup ends here, and the second channel is not opened.
    if (plan.iterationsQueue.empty())
        return;
    amqp_channel_open(m_connection, kIterationsChannel);
    if (!rpcOk("iterations channel", kIterationsChannel))
        return;
    m_iterationsChannelOpen = true;
    amqp_exchange_declare(m_connection, kIterationsChannel, bytesOf(plan.iterationsExchange),
                          amqp_cstring_bytes("direct"), 0, 1, 0, 0, amqp_empty_table);
    if (!rpcOk("declaring the iterations exchange", kIterationsChannel))
        return;
    amqp_queue_declare(m_connection, kIterationsChannel, bytesOf(plan.iterationsQueue), 0, 0, 0, 0, amqp_empty_table);
    if (!rpcOk("declaring the iterations queue", kIterationsChannel))
        return;
    amqp_queue_bind(m_connection, kIterationsChannel, bytesOf(plan.iterationsQueue), bytesOf(plan.iterationsExchange),
                    bytesOf(plan.userKey), amqp_empty_table);
    // Nothing follows that depends on the result, but the call still reports a failure and updates
    // the channel state.
    rpcOk("binding the iterations queue", kIterationsChannel);
}

// Starts one consumer and stores its tag in the given member. A non-empty tag means that a
// consumer is already running, so no second one is requested. The closed channel, the existing
// consumer and the refused request all end in the same "failed" line.
void MbConnectionHandler::consume(int channel, const std::string& queue, std::string& tag, const char* kind)
{
    const bool open = channel == kTaskChannel ? m_taskChannelOpen : m_iterationsChannelOpen;
    amqp_basic_consume_ok_t* ok = nullptr;
    if (m_connection && open && tag.empty()) {
        // The empty tag lets the broker choose a name, which comes back in the reply. With no_ack
        // at 0 the broker keeps each message until handleDelivery acknowledges it.
        ok = amqp_basic_consume(m_connection, static_cast<amqp_channel_t>(channel), bytesOf(queue), amqp_empty_bytes,
                                0, 0, 0, amqp_empty_table);
        if (!ok)
            rpcOk("consume", channel);
    }
    if (ok) {
        tag = bytesText(ok->consumer_tag);
        m_consumers->fetch_add(1);
        consoleLog(std::string("mq : consuming ") + kind + " started", 2);
    } else {
        consoleLog(std::string("mq : consuming ") + kind + " failed", 2);
    }
}

void MbConnectionHandler::startConsuming()
{
    if (!m_plan.iterationsQueue.empty())
        consume(kIterationsChannel, m_plan.iterationsQueue, m_iterationsTag, "iterations");
    consume(kTaskChannel, m_plan.taskQueue, m_taskTag, "task finished");
    // Deliveries may have been read together with the replies to the consume calls, and the
    // notifier would not report those.
    readAvailable();
}

void MbConnectionHandler::cancel(int channel, std::string& tag)
{
    // tag refers to the member that is cleared next, so the name is copied first for the cancel
    // call.
    const std::string consumer = tag;
    tag.clear();
    // Counted down before the call: if the call fails and tearDown sets the count to 0, a later
    // decrement would make it -1.
    m_consumers->fetch_sub(1);
    if (!m_connection)
        return;
    if (!amqp_basic_cancel(m_connection, static_cast<amqp_channel_t>(channel), bytesOf(consumer)))
        rpcOk("cancel", channel);
}

void MbConnectionHandler::stopConsuming()
{
    if (!m_plan.iterationsQueue.empty() && m_iterationsChannelOpen && !m_iterationsTag.empty()) {
        consoleLog("StopConsumingIterations called", 2);
        cancel(kIterationsChannel, m_iterationsTag);
    }
    // If cancelling the iterations consumer ended the connection, tearDown has cleared this flag
    // and tag, and the step is skipped.
    if (m_taskChannelOpen && !m_taskTag.empty()) {
        consoleLog("StopConsumingTaskFinished called", 2);
        cancel(kTaskChannel, m_taskTag);
    }
    readAvailable();
}

void MbConnectionHandler::removeQueues()
{
    if (!m_connection)
        return;
    // The two zeros ask for deletion even if the queue still has consumers or messages.
    if (!m_plan.iterationsQueue.empty() && m_iterationsChannelOpen) {
        if (!amqp_queue_delete(m_connection, kIterationsChannel, bytesOf(m_plan.iterationsQueue), 0, 0))
            rpcOk("deleting the iterations queue", kIterationsChannel);
    }
    // m_connection is tested again because a failed deletion of the iterations queue may have torn
    // it down.
    if (m_plan.ownTaskQueue && !m_plan.taskQueue.empty() && m_taskChannelOpen && m_connection) {
        if (!amqp_queue_delete(m_connection, kTaskChannel, bytesOf(m_plan.taskQueue), 0, 0))
            rpcOk("deleting the task queue", kTaskChannel);
    }
    readAvailable();
}

void MbConnectionHandler::close()
{
    if (!m_connection)
        return;
    // Consumers and queues go first: after the channels are closed there is
    // nothing left to cancel or delete them with.
    stopConsuming();
    removeQueues();
    // Either step above may have ended in tearDown, which leaves nothing to close.
    if (!m_connection)
        return;
    // Removed before the closing handshake, in which the library reads the socket itself.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_iterationsChannelOpen)
        amqp_channel_close(m_connection, kIterationsChannel, AMQP_REPLY_SUCCESS);
    if (m_taskChannelOpen)
        amqp_channel_close(m_connection, kTaskChannel, AMQP_REPLY_SUCCESS);
    // The results of the closing calls are not checked, because tearDown releases everything
    // whatever they are.
    amqp_connection_close(m_connection, AMQP_REPLY_SUCCESS);
    tearDown();
}

void MbConnectionHandler::sendHeartbeat()
{
    if (!m_connection)
        return;
    amqp_frame_t frame{};
    frame.frame_type = AMQP_FRAME_HEARTBEAT;
    // Heartbeats belong to the connection rather than to a channel, so AMQP sends them on channel
    // 0.
    frame.channel = 0;
    if (amqp_send_frame(m_connection, &frame) != AMQP_STATUS_OK) {
        onError("heartbeat could not be sent");
        tearDown();
    }
}

// Ends without cancelling consumers or deleting queues; close does that and has to come first
// where it is wanted. The event loop that is told to quit is that of the thread this object lives
// in.
void MbConnectionHandler::shutdown()
{
    tearDown();
    thread()->quit();
}

// Handles everything that can be read now and returns without waiting for more. One notification
// may cover several frames, and the notifier does not fire for those already buffered, so the loop
// runs until the library holds none.
void MbConnectionHandler::readAvailable()
{
    // Forces one read when the buffers are empty, since the bytes announced by the notifier are
    // still in the socket then.
    bool first = true;
    while (m_connection && (first || amqp_data_in_buffer(m_connection) || amqp_frames_enqueued(m_connection))) {
        first = false;
        // Lets the library reuse memory of earlier frames, so nothing decoded in one pass may be
        // kept for the next.
        amqp_maybe_release_buffers(m_connection);
        amqp_envelope_t envelope;
        // A zero timeout makes both reads below polls that return at once.
        timeval now{0, 0};
        const amqp_rpc_reply_t result = amqp_consume_message(m_connection, &envelope, &now, 0);
        if (result.reply_type == AMQP_RESPONSE_NORMAL) {
            const std::string body = bytesText(envelope.message.body);
            const int channel = envelope.channel;
            const quint64 tag = envelope.delivery_tag;
            // The body, channel and tag were copied out above, so the envelope can be freed before
            // the signals are emitted.
            amqp_destroy_envelope(&envelope);
            handleDelivery(channel, body, tag);
            continue;
        }
        if (result.reply_type != AMQP_RESPONSE_LIBRARY_EXCEPTION) {
            onError("unexpected reply while consuming");
            tearDown();
            return;
        }
        // With a zero timeout this means that nothing more has arrived, not that the broker
        // failed.
        if (result.library_error == AMQP_STATUS_TIMEOUT)
            break;
        if (result.library_error != AMQP_STATUS_UNEXPECTED_STATE) {
            // The socket was closed or broke: the broker is gone.
            onError(amqp_error_string2(result.library_error));
            tearDown();
            return;
        }
        // Something other than a delivery: read that frame.
        amqp_frame_t frame;
        if (amqp_simple_wait_frame_noblock(m_connection, &frame, &now) != AMQP_STATUS_OK)
            break;
        if (frame.frame_type == AMQP_FRAME_HEARTBEAT) {
            onHeartbeat();
            continue;
        }
        if (frame.frame_type != AMQP_FRAME_METHOD)
            continue;
        switch (frame.payload.method.id) {
        case AMQP_CHANNEL_CLOSE_METHOD: {
            auto* m = static_cast<amqp_channel_close_t*>(frame.payload.method.decoded);
            onError("channel closed: " + bytesText(m->reply_text));
            amqp_channel_close_ok_t ok{};
            amqp_send_method(m_connection, frame.channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
            if (frame.channel == kTaskChannel) {
                m_taskChannelOpen = false;
                // The count drops only if a consumer was running on this channel; a channel that
                // was open but idle has an empty tag and leaves the count alone.
                if (!m_taskTag.empty())
                    m_consumers->fetch_sub(1);
                m_taskTag.clear();
            } else {
                m_iterationsChannelOpen = false;
                if (!m_iterationsTag.empty())
                    m_consumers->fetch_sub(1);
                m_iterationsTag.clear();
            }
            break;
        }
        case AMQP_CONNECTION_CLOSE_METHOD: {
            auto* m = static_cast<amqp_connection_close_t*>(frame.payload.method.decoded);
            onError("connection closed by the broker: " + bytesText(m->reply_text));
            amqp_connection_close_ok_t ok{};
            amqp_send_method(m_connection, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
            tearDown();
            return;
        }
        case AMQP_BASIC_CANCEL_METHOD: {
            // The broker ended a consumer (its queue was deleted).
            std::string& tag = frame.channel == kTaskChannel ? m_taskTag : m_iterationsTag;
            if (!tag.empty())
                m_consumers->fetch_sub(1);
            tag.clear();
            break;
        }
        default:
            break;
        }
    }
}

// Tells whether a message concerns the planned user and job. A key that is present must be a
// string equal to the expected one; a missing key is refused only where it is required.
bool MbConnectionHandler::acceptMessage(const std::string& text, bool keysRequired) const
{
    // Queues are bound by user only, so they also receive the user's other
    // tasks; and the sender is not authenticated. Act only on messages of
    // the followed task and the signed-in user.
    QByteArray json = QByteArray::fromStdString(text);
    // JSON has no such numbers, and one of them would make the whole text fail to parse.
    // "-Infinity" becomes "-0.0", which is valid. Only this copy is changed; the emitted text
    // keeps the original words.
    json.replace("Infinity", "0.0").replace("NaN", "0.0");
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Text that does not parse gives an empty object, so it is refused when the keys are required
    // and accepted when they are not.
    const QJsonObject o = doc.object();
    auto matches = [&o](const char* key, const std::string& expected, bool required) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return !required;
        return v.isString() && v.toString().toStdString() == expected;
    };
    // Some finish messages name their task as "task_key".
    return matches("user_key", m_plan.userKey, keysRequired) && matches("train_key", m_plan.jobKey, keysRequired) &&
        matches("task_key", m_plan.jobKey, false);
}

void MbConnectionHandler::handleDelivery(int channel, const std::string& body, quint64 deliveryTag)
{
    const std::string text = Mbroker::cleanMessageBody(body);
    const bool iterations = channel == kIterationsChannel;
    // An iteration always names its task and user; the form of the other
    // messages is the server's, so their keys are checked when present.
    // The audit results queue is shared and named after no task.
    const bool accepted = !m_plan.ownTaskQueue || acceptMessage(text, iterations);
    // Refused messages are acknowledged too, or the broker would keep them and deliver them again
    // later. The last argument, 0, confirms this one delivery and no earlier ones.
    if (amqp_basic_ack(m_connection, static_cast<amqp_channel_t>(channel), deliveryTag, 0) != AMQP_STATUS_OK) {
        if (!iterations)
            consoleLog("mq : ConsumeTaskFinished nacked ", 2);
        // Asks the broker to deliver unacknowledged messages again. Nothing is emitted for this
        // one now, so a repeated delivery does not announce it twice.
        amqp_basic_recover(m_connection, static_cast<amqp_channel_t>(channel), 0);
        return;
    }
    if (!accepted) {
        consoleLog("mq : message of another task or user dropped", 2);
        return;
    }
    if (iterations) {
        emit iterationMessage(QByteArray::fromStdString(text));
    } else {
        consoleLog("mq : ConsumeTaskFinished ack returned true", 2);
        emit taskFinishedMessage(QByteArray::fromStdString(text));
    }
}
