#pragma once

#include <QByteArray>

// Byte-array wrappers around the crypto library, so no caller deals with its types or exceptions.
// Each returns 0 on success and -1 (with a logged warning) on any failure; the out arguments are replaced.

// Deciphers whole 16-byte blocks one by one with AES-256 (no chaining, no padding removed);
// a trailing partial block is passed through unchanged. key must be 32 bytes.
int decrypt_aes256(const QByteArray &key, const QByteArray &ciphertext, QByteArray &plaintext);

// AES-256-GCM with a 16-byte tag and no associated data. Returns 1, without a message,
// when the tag does not verify; plaintext is then empty.
int decrypt_aes256_gcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                       const QByteArray &tag, QByteArray &plaintext);

// ciphertext has the plaintext's length; tag is left as it was on failure.
int encrypt_aes256_gcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                       QByteArray &ciphertext, QByteArray &tag);

// PBKDF2 with HMAC-SHA-256. The caller sizes key beforehand: its size on entry is the output length.
int pbkdf2_sha256(const QByteArray &passphrase, const QByteArray &salt, int iterations, QByteArray &key);
