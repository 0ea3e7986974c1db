#include <QtTest>

#include "DormLib/common/crypto.h"
#include "support/testMain.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The 256-bit key shared by the GCM vectors below.
const char *const kGcmKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";

} // namespace

class TestCrypto : public QObject
{
    Q_OBJECT

private slots:
    void aesBlocks_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QByteArray>("plaintext");

        QTest::newRow("FIPS-197 C.3")
            << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
            << hex("8ea2b7ca516745bfeafc49904b496089") << hex("00112233445566778899aabbccddeeff");
        // SP 800-38A F.1.6: four blocks, each deciphered on its own.
        const QByteArray key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray cipher = hex("f3eed1bdb5d2a03c064b5a7e3db181f8" "591ccb10d410ed26dc5ba74a31362870"
                                      "b6ed21b99ca6f4f9f153e7b1beafed1d" "23304b7a39f9f3ff067d8d8f9e24ecc7");
        const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
                                     "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
        QTest::newRow("SP 800-38A ECB four blocks") << key << cipher << plain;
        QTest::newRow("partial block passed through")
            << key << cipher.left(16) + hex("a1b2c3d4") << plain.left(16) + hex("a1b2c3d4");
        QTest::newRow("shorter than a block") << key << hex("0102030405") << hex("0102030405");
        QTest::newRow("empty") << key << QByteArray() << QByteArray();
    }
    void aesBlocks()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QByteArray, plaintext);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QByteArray out("stale");
        QCOMPARE(decrypt_aes256(key, ciphertext, out), 0);
        QCOMPARE(out.toHex(), plaintext.toHex());
    }

    void gcmVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QByteArray>("tag");

        // Test cases 13 to 15 of McGrew and Viega's GCM paper (256-bit keys, no associated data).
        QTest::newRow("case 13: empty text")
            << QByteArray(32, 0) << QByteArray(12, 0) << QByteArray() << QByteArray()
            << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("case 14: one zero block")
            << QByteArray(32, 0) << QByteArray(12, 0) << QByteArray(16, 0)
            << hex("cea7403d4d606b6e074ec5d3baf39d18") << hex("d0d1c8a799996bf0265b98b5d48ab919");
        QTest::newRow("case 15: four blocks")
            << hex(kGcmKey) << hex("cafebabefacedbaddecaf888")
            << hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                   "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255")
            << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                   "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad")
            << hex("b094dac5d93471bdec1a502270e3cc6c");
    }
    void gcmVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QByteArray, tag);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

        QByteArray outCipher("stale"), outTag;
        QCOMPARE(encrypt_aes256_gcm(key, nonce, plaintext, outCipher, outTag), 0);
        QCOMPARE(outCipher.toHex(), ciphertext.toHex());
        QCOMPARE(outTag.toHex(), tag.toHex());

        QByteArray outPlain("stale");
        QCOMPARE(decrypt_aes256_gcm(key, nonce, ciphertext, tag, outPlain), 0);
        QCOMPARE(outPlain.toHex(), plaintext.toHex());
    }

    void gcmRejectsTampering_data()
    {
        QTest::addColumn<int>("field");   // 0 tag, 1 ciphertext, 2 nonce, 3 key
        QTest::newRow("tag byte changed") << 0;
        QTest::newRow("ciphertext byte changed") << 1;
        QTest::newRow("other nonce") << 2;
        QTest::newRow("other key") << 3;
    }
    void gcmRejectsTampering()
    {
        QFETCH(int, field);
        QByteArray key = hex(kGcmKey);
        QByteArray nonce = hex("cafebabefacedbaddecaf888");
        const QByteArray plaintext("Sixteen hours of therapy data, then some.");
        QByteArray ciphertext, tag;
        QCOMPARE(encrypt_aes256_gcm(key, nonce, plaintext, ciphertext, tag), 0);
        QCOMPARE(ciphertext.size(), plaintext.size());
        QCOMPARE(tag.size(), 16);

        QByteArray &changed = field == 0 ? tag : field == 1 ? ciphertext : field == 2 ? nonce : key;
        changed[5] = char(changed[5] ^ 0x01);

        // A tag that does not verify is an answer, not an error: nothing is logged.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QByteArray out("stale");
        QCOMPARE(decrypt_aes256_gcm(key, nonce, ciphertext, tag, out), 1);
        QVERIFY(out.isEmpty());
    }

    void badArguments_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("iterations");

        const QByteArray key32(32, 'k'), nonce(12, 'n'), tag16(16, 't');
        QTest::newRow("ecb 16-byte key") << "decrypt_aes256" << QByteArray(16, 'k') << QByteArray()
                                         << QByteArray(32, 'c') << QByteArray() << 0;
        QTest::newRow("ecb empty key") << "decrypt_aes256" << QByteArray() << QByteArray()
                                       << QByteArray(16, 'c') << QByteArray() << 0;
        QTest::newRow("gcm decrypt 31-byte key") << "decrypt_aes256_gcm" << QByteArray(31, 'k') << nonce
                                                 << QByteArray(8, 'c') << tag16 << 0;
        QTest::newRow("gcm decrypt empty nonce") << "decrypt_aes256_gcm" << key32 << QByteArray()
                                                 << QByteArray(8, 'c') << tag16 << 0;
        QTest::newRow("gcm decrypt shorter than a tag") << "decrypt_aes256_gcm" << key32 << nonce
                                                        << QByteArray() << QByteArray(15, 't') << 0;
        QTest::newRow("gcm encrypt 33-byte key") << "encrypt_aes256_gcm" << QByteArray(33, 'k') << nonce
                                                 << QByteArray(8, 'p') << QByteArray() << 0;
        QTest::newRow("gcm encrypt empty nonce") << "encrypt_aes256_gcm" << key32 << QByteArray()
                                                 << QByteArray(8, 'p') << QByteArray() << 0;
        QTest::newRow("pbkdf2 zero iterations") << "pbkdf2_sha256" << QByteArray("password") << QByteArray()
                                                << QByteArray("salt") << QByteArray() << 0;
        QTest::newRow("pbkdf2 negative iterations") << "pbkdf2_sha256" << QByteArray("password")
                                                    << QByteArray() << QByteArray("salt") << QByteArray() << -1;
    }
    void badArguments()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, tag);
        QFETCH(int, iterations);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
            QStringLiteral("^Unexpected exception in %1: \".+\"$").arg(function)));
        const QByteArray stale("stale");
        QByteArray out = stale, outTag = stale;
        int result = 0;
        if (function == "decrypt_aes256")
            result = decrypt_aes256(key, data, out);
        else if (function == "decrypt_aes256_gcm")
            result = decrypt_aes256_gcm(key, nonce, data, tag, out);
        else if (function == "encrypt_aes256_gcm")
            result = encrypt_aes256_gcm(key, nonce, data, out, outTag);
        else
            result = pbkdf2_sha256(key, data, iterations, out);
        QCOMPARE(result, -1);
        QVERIFY(out.isEmpty());
        QCOMPARE(outTag, stale);
    }

    void pbkdf2Vectors_data()
    {
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key");

        QTest::newRow("password/salt 1") << QByteArray("password") << QByteArray("salt") << 1
            << hex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("password/salt 2") << QByteArray("password") << QByteArray("salt") << 2
            << hex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("password/salt 4096") << QByteArray("password") << QByteArray("salt") << 4096
            << hex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        // Embedded zero bytes must reach the hash: no C-string conversion on the way.
        QTest::newRow("zero bytes inside") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
            << hex("89b69d0516f829893c696226650a8687");
        // RFC 7914 section 11: longer than one hash block.
        QTest::newRow("RFC 7914 passwd") << QByteArray("passwd") << QByteArray("salt") << 1
            << hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                   "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("RFC 7914 Password/NaCl") << QByteArray("Password") << QByteArray("NaCl") << 80000
            << hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                   "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }
    void pbkdf2Vectors()
    {
        QFETCH(QByteArray, passphrase);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

        // The out key's size on entry is the length asked for.
        QByteArray out(key.size(), 'x');
        QCOMPARE(pbkdf2_sha256(passphrase, salt, iterations, out), 0);
        QCOMPARE(out.toHex(), key.toHex());
    }
};

QUILM_TEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
