/*
 * Gives the owner's thread a non-blocking front to a broker connection that lives on a worker
 * thread. Connect builds the thread and its handler on first use; the other operations are posted
 * to the handler's event queue, so they run in the order they were called. Results come back two
 * ways: message texts as signals, and connection state through atomics shared with the handler.
 * Connect has to come first, since an operation posted before it is dropped.
 */
#include "server/Mbroker.h"
#include "server/MbConnectionHandler.h"

#include "core/BackgroundWork.h"
#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

namespace {

// The broker login is a setting of the installation, never logged.
std::string environmentOr(const char* variable, const char* fallback)
{
    // qgetenv gives an empty array for an unset variable, so unset and empty both take the
    // fallback.
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? std::string(fallback) : value.toStdString();
}

} // namespace

Mbroker::Mbroker(const std::string& host, int port, bool consumeIterations, const std::string& queueNameOverride,
                 bool ownTaskQueue)
    : m_host(host),
      m_port(port),
      m_userName(environmentOr("OXEL_BROKER_USER", "guest")),
      m_password(environmentOr("OXEL_BROKER_PASSWORD", "guest")),
      m_queueNameOverride(queueNameOverride),
      m_consumeIterations(consumeIterations),
      m_ownTaskQueue(ownTaskQueue),
      m_connected(std::make_shared<std::atomic<bool>>(false)),
      m_consumers(std::make_shared<std::atomic<int>>(0)),
      m_opensEnded(std::make_shared<std::atomic<unsigned>>(0))
{
    // Registration lets queued connections carry the std::string arguments of this class's
    // signals.
    qRegisterMetaType<std::string>("std::string");
}

Mbroker::~Mbroker()
{
    if (!m_handler)
        return;
    m_handler->disconnect(this);
    MbConnectionHandler* handler = m_handler;
    // Shutdown queues behind the operations already posted, so the wait below covers those too.
    QMetaObject::invokeMethod(handler, [handler] { handler->shutdown(); }, Qt::QueuedConnection);
    if (m_thread->wait(30000)) {
        delete handler;
        delete m_thread;
    } else {
        // Still inside a library call with its own time-out: let it finish.
        QObject::connect(m_thread, &QThread::finished, handler, &QObject::deleteLater);
        // The handler is deleted on the worker as it finishes, the QThread object in the thread
        // that created it.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        backgroundwork::outlivesItsOwner(m_thread, handler);
    }
}

template <class F>
void Mbroker::post(F&& f)
{
    if (!m_handler)
        return;
    // The lambda takes the handler pointer and a copy of f, not this, so it can still run after
    // the Mbroker is gone.
    MbConnectionHandler* handler = m_handler;
    QMetaObject::invokeMethod(handler, [handler, f] { f(handler); }, Qt::QueuedConnection);
}

void Mbroker::Connect()
{
    if (!m_handler) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("mbroker"));
        m_handler = new MbConnectionHandler(m_connected, m_consumers, m_opensEnded);
        m_handler->moveToThread(m_thread);
        connect(m_handler, &MbConnectionHandler::iterationMessage, this,
                [this](QByteArray text) { emit SignalIterationMessage(text.toStdString()); });
        connect(m_handler, &MbConnectionHandler::taskFinishedMessage, this,
                [this](QByteArray text) { emit SignalTaskFinishedMessage(text.toStdString()); });
        m_thread->start();
    }
    // Both keys are copied here on the caller's thread; the worker gets them in the plan, so a
    // later change of task does not affect a posted open.
    const std::string userKey = LoginState.user_key;
    const std::string jobKey = currentTaskKey;

    MbQueuePlan plan;
    plan.host = m_host;
    plan.port = m_port;
    plan.userName = m_userName;
    plan.password = m_password;
    plan.virtualHost = m_virtualHost;
    plan.userKey = userKey;
    plan.jobKey = jobKey;
    plan.ownTaskQueue = m_ownTaskQueue;
    plan.taskExchange = m_taskExchange;
    plan.iterationsExchange = m_iterationsExchange;

    // Keys u1 and t9 give task_finished_u1_t9; an override replaces the whole name.
    m_taskQueue = !m_queueNameOverride.empty() ? m_queueNameOverride : "task_finished_" + userKey + "_" + jobKey;
    plan.taskQueue = m_taskQueue;
    consoleLog(m_taskQueue, 1);
    if (m_consumeIterations) {
        m_iterationsQueue = "iteration_" + userKey + "_" + jobKey;
        plan.iterationsQueue = m_iterationsQueue;
        consoleLog(m_iterationsQueue, 1);
    }
    m_expectedConsumers = 0;
    // Counted before posting, so IsConnecting cannot miss an attempt that is still queued.
    ++m_opensAsked;
    post([plan](MbConnectionHandler* h) { h->open(plan); });
}

void Mbroker::StartConsuming()
{
    if (m_consumeIterations)
        consoleLog("consuming iterations started", 1);
    consoleLog("consuming task finished started", 1);
    m_expectedConsumers = m_consumeIterations ? 2 : 1;
    post([](MbConnectionHandler* h) { h->startConsuming(); });
}

void Mbroker::StopConsuming()
{
    m_expectedConsumers = 0;
    post([](MbConnectionHandler* h) { h->stopConsuming(); });
}

void Mbroker::RemoveQueues()
{
    post([](MbConnectionHandler* h) { h->removeQueues(); });
}

void Mbroker::Close()
{
    m_expectedConsumers = 0;
    post([](MbConnectionHandler* h) { h->close(); });
}

void Mbroker::SendHeartbeat()
{
    post([](MbConnectionHandler* h) { h->sendHeartbeat(); });
}

bool Mbroker::IsConnected() const
{
    return m_connected->load();
}

bool Mbroker::IsConnecting() const
{
    return m_opensAsked != m_opensEnded->load();
}

bool Mbroker::IsConsuming() const
{
    // Without the first test, no expected consumers and none confirmed (0 >= 0) would count as
    // consuming.
    return m_expectedConsumers > 0 && m_consumers->load() >= m_expectedConsumers;
}

std::string Mbroker::cleanMessageBody(const std::string& body)
{
    // The body is one JSON string holding the message's JSON text: decode it
    // as such, so escaped backslashes, \n and \u sequences survive.
    const QByteArray bytes = QByteArray::fromStdString(body);
    QJsonParseError error{};
    // A JSON document needs an object or array at its top, so the bare string is wrapped in
    // brackets. The size test rejects a body such as "a","b", which would parse as two elements.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1) {
        const QJsonValue inner = wrapped.array().at(0);
        if (inner.isString())
            return inner.toString().toStdString();
        if (inner.isObject() || inner.isArray())
            return body;
    }
    // Not a JSON string (NaN or Infinity inside, say): strip the quotes and
    // the escapes by hand.
    std::string text = body;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case '/': out += '/'; break;
            case 'u': {
                bool ok = false;
                const uint code = i + 4 < text.size() ? QByteArray::fromStdString(text.substr(i + 1, 4)).toUInt(&ok, 16) : 0;
                if (ok) {
                    out += QString(QChar(code)).toStdString();
                    i += 4;
                } else {
                    out += "\\u";
                }
                break;
            }
            default: out += next; break; // \" and \\ keep the character
            }
        } else {
            out += text[i];
        }
    }
    return out;
}
