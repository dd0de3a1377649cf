/*
 * Packs bytes into a keyed block and unpacks them again. encrypt() may compress the payload, puts
 * integrity bytes and a random byte before it, then XORs every byte with a key byte and the
 * previous output byte. decrypt() undoes these steps in reverse, led by the stored flags and not
 * by the modes set on the object. Both refuse to work until setKey() has filled the key parts they
 * share.
 */
#include "core/CredentialCipher.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QRandomGenerator>
#include <QtDebug>

namespace {
constexpr char kVersion = 3;
// These bits are written into the cipher text, so changing a value makes texts already stored
// unreadable.
enum Flags : char { FlagCompressed = 0x01, FlagChecksum = 0x02, FlagHash = 0x04 };
} // namespace

CredentialCipher::CredentialCipher() = default;

CredentialCipher::CredentialCipher(std::uint64_t key)
{
    setKey(key);
}

void CredentialCipher::setKey(std::uint64_t key)
{
    m_key = key;
    splitKey();
}

void CredentialCipher::splitKey()
{
    m_keyParts.clear();
    m_keyParts.resize(8);
    // Lowest byte first: a key of 0x0102030405060708 gives the parts 08, 07 and so on down to 01.
    for (int i = 0; i < 8; ++i)
        m_keyParts[i] = static_cast<char>((m_key >> (8 * i)) & 0xFF);
}

QByteArray CredentialCipher::encrypt(const QByteArray& plain)
{
    if (m_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return {};
    }

    QByteArray payload = plain;
    char flags = 0;
    if (m_compressionMode == CompressionAlways) {
        payload = qCompress(payload, 9);
        flags |= FlagCompressed;
    } else if (m_compressionMode == CompressionAuto) {
        QByteArray compressed = qCompress(payload, 9);
        // Short input often grows, as qCompress adds a length and a zlib header; the compressed
        // form is kept only when it is smaller.
        if (compressed.size() < payload.size()) {
            payload = compressed;
            flags |= FlagCompressed;
        }
    }

    QByteArray integrity;
    if (m_protectionMode == ProtectionChecksum) {
        flags |= FlagChecksum;
        // Taken over the payload after compression, so decrypt() can check it before it unpacks
        // anything.
        const quint16 sum = qChecksum(payload.constData(), static_cast<uint>(payload.size()));
        integrity.append(static_cast<char>(sum >> 8));
        integrity.append(static_cast<char>(sum & 0xFF));
    } else if (m_protectionMode == ProtectionHash) {
        flags |= FlagHash;
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    }

    QByteArray block;
    block.reserve(1 + integrity.size() + payload.size());
    // Through the chaining below this byte affects all bytes after it, so equal texts usually give
    // different cipher texts.
    block.append(static_cast<char>(QRandomGenerator::system()->generate() & 0xFF));
    block.append(integrity);
    block.append(payload);

    char last = 0;
    for (int pos = 0; pos < block.size(); ++pos) {
        // Block bytes 0x41, 0x42 with key parts 0x10, 0x20 become 0x51, then 0x42 ^ 0x20 ^ 0x51 =
        // 0x33.
        block[pos] = static_cast<char>(block[pos] ^ m_keyParts[pos % 8] ^ last);
        last = block[pos];
    }

    QByteArray result;
    result.reserve(block.size() + 2);
    result.append(kVersion);
    // Version and flags stay outside the chained block, because decrypt() reads them before it
    // undoes the chain.
    result.append(flags);
    result.append(block);
    m_lastError = ErrorNoError;
    return result;
}

QByteArray CredentialCipher::decrypt(const QByteArray& cipher)
{
    if (m_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return {};
    }
    if (cipher.size() < 3)
        return {};
    if (cipher.at(0) != kVersion) {
        m_lastError = ErrorUnknownVersion;
        qWarning() << "Invalid version or not a cyphertext.";
        return {};
    }

    const char flags = cipher.at(1);
    QByteArray block = cipher.mid(2);
    char last = 0;
    for (int pos = 0; pos < block.size(); ++pos) {
        // Saved before it is overwritten, since the next byte was chained to the cipher byte, not
        // to the plain one.
        const char current = block[pos];
        block[pos] = static_cast<char>(block[pos] ^ last ^ m_keyParts[pos % 8]);
        last = current;
    }
    block = block.mid(1); // the random byte

    if (flags & FlagChecksum) {
        if (block.size() < 2) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
        // The unsigned casts prevent sign extension: bytes 0x12, 0x80 must give 0x1280, while a
        // signed 0x80 would turn the high byte into 0xFF.
        const quint16 stored = static_cast<quint16>((static_cast<unsigned char>(block[0]) << 8)
                                                    | static_cast<unsigned char>(block[1]));
        block = block.mid(2);
        if (stored != qChecksum(block.constData(), static_cast<uint>(block.size()))) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    } else if (flags & FlagHash) {
        // A SHA-1 digest has 20 bytes, so a shorter block cannot hold one.
        if (block.size() < 20) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
        const QByteArray stored = block.left(20);
        block = block.mid(20);
        if (stored != QCryptographicHash::hash(block, QCryptographicHash::Sha1)) {
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    }

    if (flags & FlagCompressed) {
        // qCompress begins its output with the plain length in four bytes. If that is not zero, an
        // empty result below means failure; if it is zero, the text really was empty.
        const bool expectsData = block.size() >= 4
            && (block.at(0) != 0 || block.at(1) != 0 || block.at(2) != 0 || block.at(3) != 0);
        block = qUncompress(block);
        if (expectsData && block.isEmpty()) {
            // A damaged stream is an integrity failure, not an empty text.
            m_lastError = ErrorIntegrityFailed;
            return {};
        }
    }

    m_lastError = ErrorNoError;
    return block;
}

QString CredentialCipher::encryptToBase64(const std::string& text)
{
    const QByteArray plain = QByteArray::fromStdString(text);
    const QByteArray cipher = encrypt(plain);
    return QString::fromLatin1(cipher.toBase64());
}

std::string CredentialCipher::decryptFromBase64(const QString& base64)
{
    // Strict decoding: a character outside the Base64 alphabet gives an empty result here instead
    // of being skipped, and decrypt() is not called.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return decrypt(*decoded).toStdString();
}
