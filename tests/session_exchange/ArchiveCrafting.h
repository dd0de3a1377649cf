#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>
#include <zlib.h>

#include <gtest/gtest.h>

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
