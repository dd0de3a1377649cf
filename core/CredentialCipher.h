#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

// Small symmetric cipher of the SFTP fields of settings.json and of the
// remembered login passwords. Layout: version byte 3, flags byte, then the
// chained-XOR block (random byte, CRC-16 or SHA-1, payload).
class CredentialCipher
{
public:
    enum CompressionMode { CompressionAuto = 0, CompressionAlways = 1, CompressionNever = 2 };
    enum IntegrityProtectionMode { ProtectionNone = 0, ProtectionChecksum = 1, ProtectionHash = 2 };
    enum Error { ErrorNoError = 0, ErrorNoKeySet = 1, ErrorUnknownVersion = 2, ErrorIntegrityFailed = 3 };

    CredentialCipher();
    explicit CredentialCipher(std::uint64_t key);

    void setKey(std::uint64_t key);
    bool hasKey() const { return !m_keyParts.isEmpty(); }

    void setCompressionMode(CompressionMode mode) { m_compressionMode = mode; }
    CompressionMode compressionMode() const { return m_compressionMode; }
    void setIntegrityProtectionMode(IntegrityProtectionMode mode) { m_protectionMode = mode; }
    IntegrityProtectionMode integrityProtectionMode() const { return m_protectionMode; }
    Error lastError() const { return m_lastError; }

    QByteArray encrypt(const QByteArray& plain);
    QByteArray decrypt(const QByteArray& cipher);

    // UTF-8 text to Base64 cipher text and back (empty when it fails).
    QString encryptToBase64(const std::string& text);
    std::string decryptFromBase64(const QString& base64);

private:
    void splitKey();

    std::uint64_t m_key = 0;
    QByteArray m_keyParts;
    CompressionMode m_compressionMode = CompressionAuto;
    IntegrityProtectionMode m_protectionMode = ProtectionChecksum;
    Error m_lastError = ErrorNoError;
};
