#include "DormLib/common/crypto.h"

#include <QDebug>

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/exceptn.h>
#include <botan/pwdhash.h>

#include <stdexcept>
#include <vector>

namespace {

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Botan::secure_vector<uint8_t> toSecure(const QByteArray &bytes)
{
    return Botan::secure_vector<uint8_t>(bytes.begin(), bytes.end());
}

QByteArray toByteArray(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

void logFailure(const char *function, const std::exception &e)
{
    qWarning().nospace() << "Unexpected exception in " << function << ": " << QString::fromUtf8(e.what());
}

} // namespace

int decrypt_aes256(const QByteArray &key, const QByteArray &ciphertext, QByteArray &plaintext)
{
    plaintext.clear();
    try {
        auto cipher = Botan::BlockCipher::create_or_throw("AES-256");
        cipher->set_key(toVector(key));
        Botan::secure_vector<uint8_t> buffer = toSecure(ciphertext);
        const size_t blocks = buffer.size() / cipher->block_size();
        cipher->decrypt_n(buffer.data(), buffer.data(), blocks);
        plaintext = toByteArray(buffer.data(), buffer.size());
        return 0;
    } catch (const std::exception &e) {
        logFailure("decrypt_aes256", e);
        return -1;
    }
}

int decrypt_aes256_gcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                       const QByteArray &tag, QByteArray &plaintext)
{
    plaintext.clear();
    try {
        auto mode = Botan::Cipher_Mode::create_or_throw("AES-256/GCM", Botan::DECRYPTION);
        mode->set_key(toVector(key));
        mode->start(toVector(nonce));
        Botan::secure_vector<uint8_t> buffer = toSecure(ciphertext + tag);
        mode->finish(buffer);
        plaintext = toByteArray(buffer.data(), buffer.size());
        return 0;
    } catch (const Botan::Invalid_Authentication_Tag &) {
        // Wrong key or tampered data: the caller decides what to tell the user.
        return 1;
    } catch (const std::exception &e) {
        logFailure("decrypt_aes256_gcm", e);
        return -1;
    }
}

int encrypt_aes256_gcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                       QByteArray &ciphertext, QByteArray &tag)
{
    ciphertext.clear();
    try {
        auto mode = Botan::Cipher_Mode::create_or_throw("AES-256/GCM", Botan::ENCRYPTION);
        mode->set_key(toVector(key));
        mode->start(toVector(nonce));
        Botan::secure_vector<uint8_t> buffer = toSecure(plaintext);
        mode->finish(buffer);
        const size_t tagLength = mode->tag_size();
        if (buffer.size() < tagLength)
            throw std::runtime_error("cipher output shorter than its tag");
        const size_t textLength = buffer.size() - tagLength;
        ciphertext = toByteArray(buffer.data(), textLength);
        tag = toByteArray(buffer.data() + textLength, tagLength);
        return 0;
    } catch (const std::exception &e) {
        ciphertext.clear();
        logFailure("encrypt_aes256_gcm", e);
        return -1;
    }
}

int pbkdf2_sha256(const QByteArray &passphrase, const QByteArray &salt, int iterations, QByteArray &key)
{
    const size_t length = size_t(key.size());
    try {
        // A negative count would turn into an enormous unsigned one and never finish.
        if (iterations < 1)
            throw std::invalid_argument("invalid PBKDF2 iteration count " + std::to_string(iterations));
        auto family = Botan::PasswordHashFamily::create_or_throw("PBKDF2(SHA-256)");
        auto hash = family->from_params(size_t(iterations));
        Botan::secure_vector<uint8_t> buffer(length, 0);
        hash->derive_key(buffer.data(), buffer.size(), passphrase.constData(), size_t(passphrase.size()),
                         reinterpret_cast<const uint8_t *>(salt.constData()), size_t(salt.size()));
        key = toByteArray(buffer.data(), buffer.size());
        return 0;
    } catch (const std::exception &e) {
        key.clear();
        logFailure("pbkdf2_sha256", e);
        return -1;
    }
}
