// The reply size limit, for plain and for compressed bodies.
#include "server/BodyInflater.h"
#include "server/HttpClient.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>

namespace Http {

namespace {

// Compressed bytes taken at a time: at most about a thousand times as many
// inflated ones, so one step stays short.
constexpr qint64 kCompressedChunk = 16 * 1024;
constexpr int kInflatedChunk = 256 * 1024;
// The longest the event loop is held by one reply's inflating at a time.
constexpr int kSliceMs = 3;

bool isCompressed(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
}

} // namespace

struct HttpConnectionManager::Inflating
{
    BodyInflater inflater;
    bool scheduled = false;     // a slice is waiting in the event loop
    bool finishPending = false; // the reply finished before its body was inflated
    ReplyContext context{};
};

void HttpConnectionManager::watchTheSize(QNetworkReply* reply, QByteArray* buffer)
{
    // A declared length over the limit ends the request before its body
    // comes; a compressed body is inflated by inflateSome.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > replyLimit)
            cutOff(reply, CutOff::TooLarge);
        if (isCompressed(reply) && !inflating.contains(reply))
            inflating.insert(reply, std::make_shared<Inflating>());
    });
    // Otherwise the bytes are counted as they come; those of a request being
    // cut off are dropped.
    connect(reply, &QIODevice::readyRead, this, [this, reply, buffer] {
        if (cutOffs.contains(reply)) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        if (const std::shared_ptr<Inflating> state = inflating.value(reply)) {
            // One slice per turn of the event loop, however many pieces arrive.
            if (!state->scheduled) {
                state->scheduled = true;
                QTimer::singleShot(0, reply, [this, reply, buffer] { inflateSome(reply, buffer); });
            }
            return;
        }
        if (buffer->size() + reply->bytesAvailable() > replyLimit) {
            reply->skip(reply->bytesAvailable());
            cutOff(reply, CutOff::TooLarge);
            return;
        }
        buffer->append(reply->readAll());
    });
}

void HttpConnectionManager::inflateSome(QNetworkReply* reply, QByteArray* buffer)
{
    const std::shared_ptr<Inflating> state = inflating.value(reply);
    if (!state)
        return;
    state->scheduled = false;
    QElapsedTimer slice;
    slice.start();
    bool stopped = cutOffs.contains(reply);
    while (!stopped) {
        BodyInflater& inflater = state->inflater;
        if (!inflater.hasInput()) {
            if (inflater.done())
                reply->skip(reply->bytesAvailable());
            if (inflater.done() || reply->bytesAvailable() <= 0)
                break;
            inflater.feed(reply->read(kCompressedChunk));
        }
        const BodyInflater::Result result = inflater.inflate(*buffer, replyLimit, kInflatedChunk);
        if (result == BodyInflater::Result::OverLimit || result == BodyInflater::Result::Corrupt) {
            reply->skip(reply->bytesAvailable());
            cutOff(reply, result == BodyInflater::Result::OverLimit ? CutOff::TooLarge : CutOff::Corrupt);
            stopped = true;
        } else if (slice.elapsed() >= kSliceMs) {
            // The rest in later turns of the event loop, after other work.
            state->scheduled = true;
            QTimer::singleShot(0, reply, [this, reply, buffer] { inflateSome(reply, buffer); });
            return;
        }
    }
    if (state->finishPending)
        OnReplyFinished(state->context);
}

bool HttpConnectionManager::finishAfterInflating(const ReplyContext& context)
{
    const std::shared_ptr<Inflating> state = inflating.value(context.reply);
    if (!state || cutOffs.contains(context.reply) || state->finishPending)
        return false;
    const bool moreToInflate =
        state->inflater.hasInput() || (!state->inflater.done() && context.reply->bytesAvailable() > 0);
    if (!moreToInflate)
        return false;
    // Finished once its last slice is inflated.
    state->finishPending = true;
    state->context = context;
    if (!state->scheduled) {
        state->scheduled = true;
        QTimer::singleShot(0, context.reply, [this, context] { inflateSome(context.reply, context.buffer); });
    }
    return true;
}

} // namespace Http
