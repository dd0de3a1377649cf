#pragma once
#include <QByteArray>

#include <memory>

namespace Http {

// Inflates a gzip or zlib body piece by piece, so that a reply which packs
// gigabytes into a few megabytes is stopped at the size limit without ever
// being inflated past it.
class BodyInflater
{
public:
    enum class Result { NeedInput, Progress, Done, OverLimit, Corrupt };

    BodyInflater();
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Compressed bytes for the next calls of inflate; only once the last
    // ones are used up (hasInput() is false).
    void feed(const QByteArray& compressed);
    bool hasInput() const;
    bool done() const { return m_done; }

    // Appends at most maxOut inflated bytes to out. OverLimit as soon as out
    // would grow past limit; NeedInput when the fed bytes are used up.
    Result inflate(QByteArray& out, qint64 limit, int maxOut);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_input;
    bool m_done = false;
    bool m_failed = false;
};

} // namespace Http
