/*
 * Encrypts texts of several lengths, inspects the resulting bytes and decrypts them again. The
 * expected layout is a version byte 3, a flags byte and then the body; the flags add up from 1 for
 * compression, 2 for the default integrity check and 4 for the hash. A failure shows both as an
 * empty result and in lastError(), which belongs to the cipher object and can outlast the call
 * that set it.
 */
#include "core/CredentialCipher.h"
#include "core/Secrets.h"

#include <gtest/gtest.h>

TEST(CredentialCipher, RoundTrips)
{
    // The last text holds a zero byte, so its length of 7 is passed; from the literal alone it
    // would end after "abc".
    const QByteArray texts[] = {
        "a",
        "/home/data/",
        QString::fromUtf8("pässwörd ✓ 日本").toUtf8(),
        QByteArray(5000, 'z'),
        QByteArray("abc\0def", 7),
    };
    CredentialCipher cipher(credentialCipherKey());
    for (const QByteArray& t : texts) {
        const QByteArray c = cipher.encrypt(t);
        EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorNoError);
        ASSERT_GE(c.size(), 3);
        EXPECT_EQ(c.at(0), 3);
        EXPECT_EQ(cipher.decrypt(c), t);
        EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorNoError);
    }
}

TEST(CredentialCipher, CompressesOnlyWhenShorter)
{
    CredentialCipher cipher(42);
    // The short path gains nothing from compression, so only flag 2 is set; the 2000 equal bytes
    // below shrink, which adds 1 and makes 3.
    EXPECT_EQ(cipher.encrypt("/home/data/").at(1), 2);
    const QByteArray c = cipher.encrypt(QByteArray(2000, 'r'));
    EXPECT_EQ(c.at(1), 3);
    EXPECT_LT(c.size(), 200);
}

TEST(CredentialCipher, TwoEncryptionsDiffer)
{
    CredentialCipher cipher(7);
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray a = cipher.encrypt("same text");
        const QByteArray b = cipher.encrypt("same text");
        EXPECT_EQ(cipher.decrypt(a), "same text");
        EXPECT_EQ(cipher.decrypt(b), "same text");
        if (a != b) {
            ++differing;
            // The chain carries the random byte's difference through every byte.
            for (int k = 2; k < a.size(); ++k)
                EXPECT_NE(a[k], b[k]);
        }
    }
    // Two encryptions may draw the same random byte, about once in 256 pairs if drawn evenly, so
    // up to two equal pairs are let pass.
    EXPECT_GE(differing, 18);
}

TEST(CredentialCipher, FlippedBitGivesIntegrityError)
{
    CredentialCipher cipher(credentialCipherKey());
    for (const QByteArray& plain : {QByteArray("secret value"), QByteArray(3000, 'q')}) {
        const QByteArray c = cipher.encrypt(plain);
        // Starts after the version and flags bytes, because a change there alters how the rest is
        // read. Bits 0, 3 and 6 are flipped in turn.
        for (int byte = 2; byte < c.size(); ++byte) {
            for (int bit = 0; bit < 8; bit += 3) {
                QByteArray damaged = c;
                damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
                EXPECT_TRUE(cipher.decrypt(damaged).isEmpty()) << byte << " " << bit;
                EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorIntegrityFailed) << byte << " " << bit;
            }
        }
    }
}

TEST(CredentialCipher, WrongVersionOrShortInput)
{
    CredentialCipher cipher(99);
    QByteArray c = cipher.encrypt("text");
    c[0] = 2;
    EXPECT_TRUE(cipher.decrypt(c).isEmpty());
    EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorUnknownVersion);

    // Fewer than three bytes leave the last error as it was.
    EXPECT_TRUE(cipher.decrypt(QByteArray("\x03\x02", 2)).isEmpty());
    EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorUnknownVersion);
}

TEST(CredentialCipher, WrongKeyFails)
{
    CredentialCipher a(1111), b(2222);
    const QByteArray c = a.encrypt("text of a");
    EXPECT_NE(b.decrypt(c), "text of a");
}

TEST(CredentialCipher, NoKeySet)
{
    CredentialCipher cipher;
    EXPECT_TRUE(cipher.encrypt("x").isEmpty());
    EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorNoKeySet);
    // Five bytes with a known version and flags, so neither the length nor the header can explain
    // the failure.
    EXPECT_TRUE(cipher.decrypt("\x03\x02xyz").isEmpty());
    EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorNoKeySet);
}

TEST(CredentialCipher, OtherModes)
{
    CredentialCipher cipher(0x0102030405060708ULL);
    cipher.setCompressionMode(CredentialCipher::CompressionAlways);
    cipher.setIntegrityProtectionMode(CredentialCipher::ProtectionHash);
    QByteArray c = cipher.encrypt("hash me");
    EXPECT_EQ(c.at(1), 1 | 4);
    EXPECT_EQ(cipher.decrypt(c), "hash me");
    c[c.size() - 1] = static_cast<char>(c[c.size() - 1] ^ 1);
    EXPECT_TRUE(cipher.decrypt(c).isEmpty());
    EXPECT_EQ(cipher.lastError(), CredentialCipher::ErrorIntegrityFailed);

    cipher.setCompressionMode(CredentialCipher::CompressionNever);
    cipher.setIntegrityProtectionMode(CredentialCipher::ProtectionNone);
    c = cipher.encrypt("bare");
    EXPECT_EQ(c.at(1), 0);
    // Two header bytes, one random byte and the four of the text: without a check or compression
    // nothing else is added.
    EXPECT_EQ(c.size(), 2 + 1 + 4);
    EXPECT_EQ(cipher.decrypt(c), "bare");
}

TEST(CredentialCipher, Base64Helpers)
{
    CredentialCipher cipher(credentialCipherKey());
    const QString b64 = cipher.encryptToBase64("sftp_user");
    EXPECT_EQ(cipher.decryptFromBase64(b64), "sftp_user");
    // Text that was never encrypted must give an empty answer: read as Base64, "sf" makes a first
    // byte of 0xB1, not the version 3.
    EXPECT_EQ(cipher.decryptFromBase64("sftp_user"), "");
    EXPECT_EQ(cipher.decryptFromBase64(""), "");
}
