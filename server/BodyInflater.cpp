#include "server/BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Http {

struct BodyInflater::Stream
{
    z_stream z{};
    bool ready = false;
};

BodyInflater::BodyInflater() : m_stream(std::make_unique<Stream>())
{
    // 32 on top of the window size: a gzip or a zlib header, whichever comes.
    m_stream->ready = inflateInit2(&m_stream->z, MAX_WBITS + 32) == Z_OK;
    m_failed = !m_stream->ready;
}

BodyInflater::~BodyInflater()
{
    if (m_stream->ready)
        inflateEnd(&m_stream->z);
}

void BodyInflater::feed(const QByteArray& compressed)
{
    m_input = compressed;
    m_stream->z.next_in = reinterpret_cast<Bytef*>(m_input.data());
    m_stream->z.avail_in = uInt(m_input.size());
}

bool BodyInflater::hasInput() const
{
    return !m_done && !m_failed && m_stream->z.avail_in > 0;
}

BodyInflater::Result BodyInflater::inflate(QByteArray& out, qint64 limit, int maxOut)
{
    if (m_failed)
        return Result::Corrupt;
    if (m_done)
        return Result::Done;
    if (m_stream->z.avail_in == 0)
        return Result::NeedInput;
    // One byte of room past the limit tells a body at the limit from one over it.
    const qint64 byteArrayRoom = std::numeric_limits<int>::max() - 64 - qint64(out.size());
    const qint64 room = std::min({qint64(maxOut), limit + 1 - out.size(), byteArrayRoom});
    if (room <= 0)
        return Result::OverLimit;
    const int before = out.size();
    out.resize(before + int(room));
    z_stream& z = m_stream->z;
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = uInt(room);
    const uInt inBefore = z.avail_in;
    const int status = ::inflate(&z, Z_NO_FLUSH);
    const bool moved = z.avail_in != inBefore || z.avail_out != uInt(room);
    out.resize(before + int(room - z.avail_out));
    if (status == Z_STREAM_END) {
        // Whatever follows the end of the stream is not part of the body.
        m_done = true;
        z.avail_in = 0;
    } else if ((status != Z_OK && status != Z_BUF_ERROR) || !moved) {
        m_failed = true;
        return Result::Corrupt;
    }
    if (out.size() > limit)
        return Result::OverLimit;
    if (m_done)
        return Result::Done;
    return z.avail_in == 0 ? Result::NeedInput : Result::Progress;
}

} // namespace Http
