#pragma once
#include <QByteArray>

#include <zlib.h>

// A text of prefix, `repeat` times block, then suffix, as raw deflate
// without ever holding the whole text: after a full flush a packed piece
// refers to nothing before it, so the block's bytes can stand `repeat`
// times. The stream is head, block `repeat` times, tail; size and crc are
// the text's.
struct RepeatedDeflate
{
    QByteArray head;
    QByteArray block;
    QByteArray tail;
    qint64 repeat = 0;
    qint64 size = 0;
    quint32 crc = 0;
    bool ok = false;

    QByteArray stream() const
    {
        QByteArray out = head;
        out.reserve(int(head.size() + block.size() * repeat + tail.size()));
        for (qint64 i = 0; i < repeat; ++i)
            out.append(block);
        return out + tail;
    }
};

inline RepeatedDeflate packRepeated(const QByteArray& prefix, const QByteArray& block, qint64 repeat,
                                    const QByteArray& suffix)
{
    RepeatedDeflate out;
    z_stream s{};
    out.ok = deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    const auto pack = [&s](const QByteArray& in, int flush) {
        QByteArray packed;
        QByteArray buffer(1 << 16, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        s.avail_in = uInt(in.size());
        do {
            s.next_out = reinterpret_cast<Bytef*>(buffer.data());
            s.avail_out = uInt(buffer.size());
            deflate(&s, flush);
            packed.append(buffer.constData(), buffer.size() - int(s.avail_out));
        } while (s.avail_out == 0);
        return packed;
    };
    out.head = pack(prefix, Z_FULL_FLUSH);
    out.block = pack(block, Z_FULL_FLUSH);
    out.tail = pack(suffix, Z_FINISH);
    deflateEnd(&s);
    out.repeat = repeat;
    const auto crcOf = [](const QByteArray& bytes) {
        return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    };
    uLong sum = crcOf(prefix);
    const uLong blockSum = crcOf(block);
    for (qint64 i = 0; i < repeat; ++i)
        sum = crc32_combine(sum, blockSum, block.size());
    out.crc = quint32(crc32_combine(sum, crcOf(suffix), suffix.size()));
    out.size = prefix.size() + qint64(block.size()) * repeat + suffix.size();
    return out;
}
