#pragma once
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "tests/support/RepeatedDeflate.h"

// Zip files written entry by entry, for archives that our own writer would
// never make: odd names, links, entries whose data is not what they declare.
struct CraftedEntry
{
    CraftedEntry(QString name, QByteArray data, quint32 unixMode = 0)
        : name(std::move(name)), data(std::move(data)), unixMode(unixMode)
    {
    }
    // Raw deflate bytes stored as they are, with this declared size and CRC.
    static CraftedEntry raw(QString name, QByteArray deflated, qint64 declaredSize, quint32 declaredCrc)
    {
        CraftedEntry e(std::move(name), QByteArray());
        e.rawDeflate = std::move(deflated);
        e.declaredSize = declaredSize;
        e.declaredCrc = declaredCrc;
        return e;
    }

    QString name;
    QByteArray data;
    quint32 unixMode = 0; // high half of the external attributes
    QByteArray rawDeflate;
    qint64 declaredSize = 0;
    quint32 declaredCrc = 0;
};

// zip64 carries declared sizes of 4 GiB and more.
inline void writeCraftedZip(const QString& path, const QList<CraftedEntry>& entries, bool zip64 = false)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    zip.setZip64Enabled(zip64);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const CraftedEntry& e : entries) {
        QuaZipNewInfo info(e.name);
        info.externalAttr = e.unixMode << 16;
        QuaZipFile file(&zip);
        if (!e.rawDeflate.isEmpty()) {
            info.uncompressedSize = quint64(e.declaredSize);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly, info, nullptr, e.declaredCrc, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, true));
            ASSERT_EQ(file.write(e.rawDeflate), e.rawDeflate.size());
        } else {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
            ASSERT_EQ(file.write(e.data), e.data.size());
        }
        file.close();
        ASSERT_EQ(file.getZipError(), ZIP_OK);
    }
    zip.close();
    ASSERT_EQ(zip.getZipError(), ZIP_OK);
}

// A raw deflate stream of `mebibytes` MiB of zeros, about 1 KiB per MiB: one
// fully flushed segment, repeated, then an empty final block.
inline QByteArray zeroBomb(int mebibytes)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray zeros(1 << 20, '\0');
    QByteArray segment(1 << 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(zeros.data());
    s.avail_in = uInt(zeros.size());
    s.next_out = reinterpret_cast<Bytef*>(segment.data());
    s.avail_out = uInt(segment.size());
    EXPECT_EQ(deflate(&s, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(s.avail_in, 0u);
    segment.truncate(segment.size() - int(s.avail_out));
    deflateEnd(&s);
    QByteArray stream;
    stream.reserve(segment.size() * mebibytes + 2);
    for (int i = 0; i < mebibytes; ++i)
        stream.append(segment);
    stream.append("\x03\x00", 2);
    return stream;
}

inline quint32 crcOf(const QByteArray& bytes)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                         uInt(bytes.size())));
}

// exp_session.json with the given imagesets.
inline QByteArray sessionJson(const QJsonArray& imagesets, const QString& name = QStringLiteral("Crafted"))
{
    QJsonObject session{{"name", name}, {"oldId", 1}, {"type", 0}, {"roleType", 0}, {"imagesets", imagesets}};
    return QJsonDocument(QJsonObject{{"session", session}}).toJson();
}

inline QJsonObject imagesetJson(const QString& name, const QJsonArray& images)
{
    return QJsonObject{{"name", name}, {"key", ""}, {"oldId", 1}, {"date", ""}, {"images", images}};
}

inline QJsonObject imageJson(const QString& name, int oldId = 1)
{
    return QJsonObject{{"name", name}, {"key", ""}, {"hash", "h"}, {"oldId", oldId}, {"assignType", 1}};
}

// A raw deflate stream of prefix, `repeat` times block, then suffix, made
// without ever holding the whole text; size and crc get those of the text.
inline QByteArray repeatedDeflate(const QByteArray& prefix, const QByteArray& block, int repeat,
                                  const QByteArray& suffix, qint64* size, quint32* crc)
{
    const RepeatedDeflate packed = packRepeated(prefix, block, repeat, suffix);
    EXPECT_TRUE(packed.ok);
    *size = packed.size;
    *crc = packed.crc;
    return packed.stream();
}

// A zip whose entries all point at one deflated body (as a bomb that
// declares its sizes honestly does), plus a stored exp_session.json and
// padding bytes that belong to no entry. The names must share one length:
// readers compare it with the local header's.
inline void writeSharedBodyZip(const QString& path, const QStringList& names, const QByteArray& deflated,
                               quint32 size, quint32 crc, const QByteArray& json,
                               const QByteArray& padding = QByteArray())
{
    QByteArray bytes;
    const auto u16 = [&bytes](quint32 v) { bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    const auto header = [&](quint32 signature, bool central, quint16 method, quint32 sum, quint32 packed,
                            quint32 plain, const QByteArray& name, quint32 offset) {
        u32(signature);
        if (central)
            u16(20);
        u16(20);
        u16(0);
        u16(method);
        u16(0);
        u16(0x21); // 1980-01-01
        u32(sum);
        u32(packed);
        u32(plain);
        u16(quint32(name.size()));
        u16(0);
        if (central) {
            u16(0);
            u16(0);
            u16(0);
            u32(0);
            u32(offset);
        }
        bytes.append(name);
    };
    header(0x04034b50, false, 8, crc, quint32(deflated.size()), size, names.first().toUtf8(), 0);
    bytes.append(deflated);
    const quint32 jsonAt = quint32(bytes.size());
    const QByteArray jsonName("exp_session.json");
    header(0x04034b50, false, 0, crcOf(json), quint32(json.size()), quint32(json.size()), jsonName, 0);
    bytes.append(json);
    bytes.append(padding);
    const quint32 directoryAt = quint32(bytes.size());
    for (const QString& name : names)
        header(0x02014b50, true, 8, crc, quint32(deflated.size()), size, name.toUtf8(), 0);
    header(0x02014b50, true, 0, crcOf(json), quint32(json.size()), quint32(json.size()), jsonName, jsonAt);
    const quint32 directorySize = quint32(bytes.size()) - directoryAt;
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(quint32(names.size() + 1));
    u16(quint32(names.size() + 1));
    u32(directorySize);
    u32(directoryAt);
    u16(0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
