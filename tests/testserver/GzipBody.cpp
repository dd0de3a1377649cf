#include "tests/testserver/GzipBody.h"

#include "tests/testserver/TestServer.h"

#include <zlib.h>

#include <algorithm>

namespace testserver {

namespace {

constexpr qint64 kBlock = 1024 * 1024;

// One block as raw deflate, on a byte boundary and independent of what came
// before, so that blocks may follow each other in any number.
QByteArray deflateBlock(const QByteArray& data, bool last, int level)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

uLong crcOf(const QByteArray& data)
{
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
}

void appendLe32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

} // namespace

GzipBody::GzipBody(qint64 inflatedSize)
{
    add(QByteArray::fromHex("1f8b0800000000000003"));
    const qint64 blocks = std::max<qint64>(1, (inflatedSize + kBlock - 1) / kBlock);
    // The head and the tail of the body are short: only the first and the
    // last two blocks can differ from the filler.
    // The filler packs best at the highest level; the few other blocks may
    // be made faster.
    static const QByteArray filler(int(kBlock), 'x');
    static const QByteArray fillerBlock = deflateBlock(filler, false, 9);
    static const uLong fillerCrc = crcOf(filler);
    uLong crc = crc32(0L, Z_NULL, 0);
    auto block = [&](qint64 i) {
        const QByteArray data =
            TestServer::generatedBody(inflatedSize, i * kBlock, std::min(kBlock, inflatedSize - i * kBlock));
        add(deflateBlock(data, i == blocks - 1, 1));
        crc = crc32_combine64(crc, crcOf(data), data.size());
    };
    block(0);
    const qint64 middle = std::max<qint64>(0, blocks - 3);
    if (middle > 0) {
        add(fillerBlock, middle);
        for (qint64 i = 0; i < middle; ++i)
            crc = crc32_combine64(crc, fillerCrc, kBlock);
    }
    for (qint64 i = std::max<qint64>(1, blocks - 2); i < blocks; ++i)
        block(i);
    QByteArray trailer;
    appendLe32(trailer, quint32(crc));
    appendLe32(trailer, quint32(inflatedSize & 0xffffffff));
    add(trailer);
}

void GzipBody::add(const QByteArray& part, qint64 times)
{
    m_parts.emplace_back(part, times);
    m_size += part.size() * times;
}

QByteArray GzipBody::bytes(qint64 offset, qint64 count) const
{
    QByteArray out;
    out.reserve(int(count));
    qint64 at = 0; // where the current run of a part starts
    for (const auto& [part, times] : m_parts) {
        const qint64 end = at + part.size() * times;
        while (out.size() < count && offset < end) {
            const qint64 within = (offset - at) % part.size();
            const qint64 n = std::min<qint64>(part.size() - within, count - out.size());
            out.append(part.constData() + within, int(n));
            offset += n;
        }
        if (out.size() >= count)
            break;
        at = end;
    }
    return out;
}

} // namespace testserver
