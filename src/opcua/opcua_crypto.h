#pragma once

#include <memory>
#include <string>

#include "opcua/opcua_types.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace opcua::crypto {

// Overwrites secrets with zeros before their memory goes.
void Wipe(ByteString& bytes);
void Wipe(std::string& text);

ByteString RandomBytes(std::size_t count);
ByteString Sha1(const ByteString& data);
ByteString HmacSha256(const ByteString& key, const std::uint8_t* data, std::size_t size);
// P_SHA256(secret, seed) cut to length bytes.
ByteString PSha256(const ByteString& secret, const ByteString& seed, std::size_t length);
// AES-256-CBC without padding over whole 16-byte blocks, in place.
void Aes256Cbc(bool encrypt, const ByteString& key, const ByteString& iv, std::uint8_t* data, std::size_t size);

struct X509Free {
    void operator()(X509* certificate) const;
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const;
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

// An X.509 certificate with its DER bytes as sent on the wire.
class Certificate {
public:
    // DER or PEM bytes; null when they hold no certificate.
    static std::unique_ptr<Certificate> Load(const ByteString& bytes);

    const ByteString& der() const { return der_; }
    X509* get() const { return x509_.get(); }
    EVP_PKEY* public_key() const { return public_key_.get(); }
    std::size_t key_bytes() const;
    ByteString Thumbprint() const { return Sha1(der_); }

private:
    std::unique_ptr<X509, X509Free> x509_;
    KeyPointer public_key_;
    ByteString der_;
};

// An RSA private key from DER or PEM bytes (PKCS#1 or PKCS#8); null when unreadable.
KeyPointer LoadPrivateKey(const ByteString& bytes);
std::size_t KeyBytes(EVP_PKEY* key);

// Good when the certificate equals the trusted one or is signed by it, and both are in their
// validity period now.
StatusCode CheckTrust(const Certificate& certificate, const Certificate& trusted);
// Whether the private key belongs to the certificate.
bool KeyMatches(EVP_PKEY* key, const Certificate& certificate);

// RSA-OAEP (SHA-1) in blocks of key size - 42 bytes.
ByteString RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* data, std::size_t size);
ByteString RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* data, std::size_t size);
// RSA PKCS#1 v1.5 over SHA-256.
ByteString RsaSha256Sign(EVP_PKEY* key, const std::uint8_t* data, std::size_t size);
bool RsaSha256Verify(EVP_PKEY* key, const std::uint8_t* data, std::size_t size, const std::uint8_t* signature,
                     std::size_t signature_size);

}  // namespace opcua::crypto
