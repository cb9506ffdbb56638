/*
 * Computes a SHA-256 with OpenSSL's one-call digest function and writes it as hexadecimal text,
 * Sha256Hex handing the raw bytes to HexDigest.
 */
#include "model/storage/sha256_hex.h"

#include <openssl/evp.h>

std::string Sha256Hex(const std::vector<char>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length, EVP_sha256(), nullptr) != 1 ||
        digest_length != 32) {
        return {};
    }
    return HexDigest(digest, digest_length);
}

std::string HexDigest(const unsigned char* digest, std::size_t length) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xa3 gives a, then 3.
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 0x0F]);
    }
    return hex;
}
