/*
 * Gives the rest of the code its hashing, key derivation, AES and RSA operations and its
 * certificate checks, built on OpenSSL. Certificates and private keys are loaded first, with null
 * for input that does not parse or is not RSA; the RSA functions then borrow the raw key pointers.
 * Operations that produce bytes throw Error through Fail when OpenSSL reports a failure, while the
 * checks answer with a status or a bool.
 */
#include "opcua/opcua_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

namespace opcua::crypto {
namespace {

// OAEP takes two hash lengths and two bytes of each block: 2 * 20 + 2 = 42 with SHA-1. A 2048-bit
// key has 256-byte blocks, so 214 bytes of plaintext fit in one.
constexpr std::size_t kOaepSha1Overhead = 42;

// Lets a unique_ptr own the context, so that it is freed also when Fail throws halfway through an
// operation.
struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using ContextPointer = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

[[noreturn]] void Fail(StatusCode code = status::BadSecurityChecksFailed) { throw Error(code); }

bool IsPem(const ByteString& bytes) {
    static constexpr char kMark[] = "-----BEGIN";
    // Searches the whole input because PEM may carry text before the mark; the - 1 leaves out the
    // array's terminating zero.
    return std::search(bytes.begin(), bytes.end(), kMark, kMark + sizeof kMark - 1) != bytes.end();
}

ContextPointer KeyContext(EVP_PKEY* key) {
    ContextPointer context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context) Fail(status::BadOutOfMemory);
    return context;
}

}  // namespace

void Wipe(ByteString& bytes) {
    // clear() alone would leave the old bytes in memory, and a plain memset before it could be
    // dropped as a dead store.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void Wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

ByteString RandomBytes(std::size_t count) {
    ByteString bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) Fail(status::BadInternalError);
    return bytes;
}

ByteString Sha1(const ByteString& data) {
    ByteString digest(20);
    unsigned size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1)
        Fail(status::BadInternalError);
    return digest;
}

ByteString HmacSha256(const ByteString& key, const std::uint8_t* data, std::size_t size) {
    ByteString mac(32);
    unsigned length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, size, mac.data(), &length))
        Fail(status::BadInternalError);
    return mac;
}

ByteString PSha256(const ByteString& secret, const ByteString& seed, std::size_t length) {
    // Buffers sized up front, so that no reallocation leaves key material behind.
    constexpr std::size_t kBlock = 32;
    ByteString output;
    // Rounded up to whole blocks, as the loop appends 32 bytes at a time: for a length of 80 it
    // reserves 96 and runs three rounds.
    output.reserve((length + kBlock - 1) / kBlock * kBlock);
    ByteString input;
    input.reserve(kBlock + seed.size());
    // The chain value a starts as HMAC(secret, seed) and each round replaces it with HMAC(secret,
    // a). Output blocks are HMAC(secret, a + seed), so a itself does not appear in the output.
    ByteString a = HmacSha256(secret, seed.data(), seed.size());
    while (output.size() < length) {
        input.assign(a.begin(), a.end());
        input.insert(input.end(), seed.begin(), seed.end());
        ByteString block = HmacSha256(secret, input.data(), input.size());
        output.insert(output.end(), block.begin(), block.end());
        Wipe(block);
        ByteString next = HmacSha256(secret, a.data(), a.size());
        // Wiped only after next was computed from it, and before the move lets go of its old
        // buffer.
        Wipe(a);
        a = std::move(next);
    }
    Wipe(a);
    Wipe(input);
    // The last block may run past length, and resize alone would leave that tail in memory. With a
    // length of 80, bytes 80 to 95 are cleared here.
    OPENSSL_cleanse(output.data() + length, output.size() - length);
    output.resize(length);
    return output;
}

void Aes256Cbc(bool encrypt, const ByteString& key, const ByteString& iv, std::uint8_t* data, std::size_t size) {
    if (key.size() != 32 || iv.size() != 16 || size % 16 != 0) Fail();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Padding is turned off below, so the output is as long as the input and can replace it in
    // place. With padding on, decryption would hold back the last block for a final call and
    // written would fall short of size.
    int written = 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), data, &written, data, static_cast<int>(size)) != 1 ||
        static_cast<std::size_t>(written) != size)
        Fail();
}

void X509Free::operator()(X509* certificate) const { X509_free(certificate); }

void KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::unique_ptr<Certificate> Certificate::Load(const ByteString& bytes) {
    // The upper bound keeps the casts to int and long below from overflowing.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return nullptr;
    X509* x509 = nullptr;
    if (IsPem(bytes)) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                                                      BIO_free);
        if (bio) x509 = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    } else {
        const unsigned char* p = bytes.data();
        x509 = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    }
    if (!x509) return nullptr;
    auto certificate = std::make_unique<Certificate>();
    // Ownership passes to the object at once, so that the early return below also frees x509.
    certificate->x509_.reset(x509);
    certificate->public_key_.reset(X509_get_pubkey(x509));
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer, which both paths below must free. Encoding anew
    // gives the PEM and DER forms of one certificate the same der(), which CheckTrust compares and
    // Thumbprint hashes.
    const int size = i2d_X509(x509, &der);
    if (size <= 0 || !certificate->public_key_ ||
        EVP_PKEY_get_base_id(certificate->public_key_.get()) != EVP_PKEY_RSA) {
        OPENSSL_free(der);
        return nullptr;
    }
    certificate->der_.assign(der, der + size);
    OPENSSL_free(der);
    return certificate;
}

std::size_t Certificate::key_bytes() const { return KeyBytes(public_key_.get()); }

std::size_t KeyBytes(EVP_PKEY* key) { return static_cast<std::size_t>(EVP_PKEY_get_size(key)); }

KeyPointer LoadPrivateKey(const ByteString& bytes) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return nullptr;
    EVP_PKEY* key = nullptr;
    if (IsPem(bytes)) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                                                      BIO_free);
        if (bio) key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    } else {
        const unsigned char* p = bytes.data();
        key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size()));
    }
    // Owned before the type check, so that a key other than RSA is freed and the caller gets null.
    KeyPointer owned(key);
    if (owned && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) owned.reset();
    return owned;
}

StatusCode CheckTrust(const Certificate& certificate, const Certificate& trusted) {
    const bool same = certificate.der() == trusted.der();
    // X509_check_issued does not verify the signature, so X509_verify must succeed too. Only a
    // direct signature by the trusted certificate counts; no chain through intermediates is built.
    const bool issued = !same && X509_check_issued(trusted.get(), certificate.get()) == X509_V_OK &&
                        X509_verify(certificate.get(), trusted.public_key()) == 1;
    if (!same && !issued) return status::BadCertificateUntrusted;
    for (X509* x509 : {certificate.get(), trusted.get()}) {
        // The comparison is negative for a past time, positive for a future one and 0 on error; >=
        // and <= make an unreadable time fail as well.
        if (X509_cmp_current_time(X509_get0_notBefore(x509)) >= 0 ||
            X509_cmp_current_time(X509_get0_notAfter(x509)) <= 0)
            return status::BadCertificateTimeInvalid;
    }
    return status::Good;
}

bool KeyMatches(EVP_PKEY* key, const Certificate& certificate) {
    return EVP_PKEY_eq(key, certificate.public_key()) == 1;
}

ByteString RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* data, std::size_t size) {
    const std::size_t cipher_block = KeyBytes(key);
    const std::size_t plain_block = cipher_block - kOaepSha1Overhead;
    ContextPointer context = KeyContext(key);
    if (EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) != 1)
        Fail();
    ByteString output;
    // Each piece of plaintext becomes one full cipher block. With a 2048-bit key, 300 bytes split
    // into 214 and 86 and give 512 bytes; empty input gives empty output.
    for (std::size_t offset = 0; offset < size; offset += plain_block) {
        const std::size_t chunk = std::min(plain_block, size - offset);
        std::size_t written = cipher_block;
        output.resize(output.size() + cipher_block);
        if (EVP_PKEY_encrypt(context.get(), output.data() + output.size() - cipher_block, &written, data + offset,
                             chunk) != 1 ||
            written != cipher_block)
            Fail();
    }
    return output;
}

ByteString RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* data, std::size_t size) {
    const std::size_t cipher_block = KeyBytes(key);
    if (size % cipher_block != 0) Fail(status::BadSecurityChecksFailed);
    ContextPointer context = KeyContext(key);
    if (EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) != 1)
        Fail();
    ByteString output;
    ByteString block(cipher_block);
    for (std::size_t offset = 0; offset < size; offset += cipher_block) {
        std::size_t written = block.size();
        if (EVP_PKEY_decrypt(context.get(), block.data(), &written, data + offset, cipher_block) != 1)
            Fail(status::BadSecurityChecksFailed);
        // A block can decrypt to fewer bytes than it holds, so only the written ones are appended.
        output.insert(output.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(written));
    }
    Wipe(block);
    return output;
}

ByteString RsaSha256Sign(EVP_PKEY* key, const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Belongs to the digest context and is freed with it. The init call sets it, and the
    // short-circuit order below keeps it from being used before that.
    EVP_PKEY_CTX* key_context = nullptr;
    ByteString signature(KeyBytes(key));
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), &key_context, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, data, size) != 1)
        Fail();
    signature.resize(length);
    return signature;
}

bool RsaSha256Verify(EVP_PKEY* key, const std::uint8_t* data, std::size_t size, const std::uint8_t* signature,
                     std::size_t signature_size) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* key_context = nullptr;
    // A failed setup gives false just like a wrong signature; nothing is thrown.
    return context && EVP_DigestVerifyInit(context.get(), &key_context, EVP_sha256(), nullptr, key) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) == 1 &&
           EVP_DigestVerify(context.get(), signature, signature_size, data, size) == 1;
}

}  // namespace opcua::crypto
