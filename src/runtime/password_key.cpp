/*
 * Turns passwords into salted digests and checks a typed password against a stored one.
 * MakeAccount draws a salt, derives a key and stores both as lower-case hex; VerifyPassword
 * derives again from the stored salt and compares the result with the stored digest. Both go
 * through DerivePasswordKey, which zeroes the string it is given, so one string serves for one
 * derivation.
 */
#include "runtime/password_key.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace hmi {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kMaxPasswordBytes = 128;
constexpr std::size_t kMinPasswordBytes = 12;

// Upper-case digits give -1, so a salt or digest written in upper case is rejected, not decoded.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes `count` lower-case hex digit pairs spell; false when the text is not exactly that.
template <std::size_t N>
bool ParseLowerHex(const std::string& text, std::array<std::uint8_t, N>& bytes) {
    // Checking the length first keeps 2 * i + 1 inside the text below.
    if (text.size() != N * 2) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

bool IsAccountName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        // Without the cast, bytes from 128 up would be negative where char is signed and fail the
        // test, which would bar UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

[[noreturn]] void Refuse(std::string& password, const char* text) {
    ZeroText(password);
    throw std::runtime_error(text);
}

}  // namespace

void ZeroText(std::string& text) {
    // OPENSSL_cleanse is not optimised away, as a plain memset on a string about to die may be.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

void WipeText(std::string& text) {
    ZeroText(text);
    text.clear();
}

std::string ToLowerHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

std::array<std::uint8_t, 32> DerivePasswordKey(std::string& password, const std::string& salt) {
    std::array<std::uint8_t, kSaltBytes> salt_bytes{};
    if (password.size() > kMaxPasswordBytes || !ParseLowerHex(salt, salt_bytes)) Refuse(password, "密码或盐字段无效");
    std::array<std::uint8_t, 32> key{};
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt_bytes.data(),
                                     static_cast<int>(salt_bytes.size()), kPasswordKeyIterations, EVP_sha256(),
                                     static_cast<int>(key.size()), key.data());
    // Zeroed before the result is looked at, so success and failure are both covered.
    ZeroText(password);
    if (ok != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        throw std::runtime_error("密码校验失败");
    }
    return key;
}

bool VerifyPassword(const Account& account, std::string password) {
    std::array<std::uint8_t, 32> expected{};
    if (!ParseLowerHex(account.digest, expected)) {
        ZeroText(password);
        return false;
    }
    // A malformed salt or an overlong password throws here, while a malformed digest has already
    // returned false above.
    std::array<std::uint8_t, 32> key = DerivePasswordKey(password, account.salt);
    std::uint8_t difference = 0;
    // Differing bits are gathered without an early exit, so the time taken does not tell where the
    // first mismatch lies.
    for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<std::uint8_t>(key[i] ^ expected[i]);
    OPENSSL_cleanse(key.data(), key.size());
    return difference == 0;
}

Account MakeAccount(std::string name, std::string password, int role) {
    if (!IsAccountName(name) || password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes ||
        role < 0 || role > 3)
        Refuse(password, "用户名1～64字节，密码12～128字节，角色须有效");
    std::array<std::uint8_t, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) Refuse(password, "系统随机数不可用");
    Account account;
    account.name = std::move(name);
    account.salt = ToLowerHex(salt.data(), salt.size());
    account.role = role;
    account.enabled = true;
    // Takes the salt in its stored hex form, so creation and verification decode it the same way.
    std::array<std::uint8_t, 32> key = DerivePasswordKey(password, account.salt);
    account.digest = ToLowerHex(key.data(), key.size());
    OPENSSL_cleanse(key.data(), key.size());
    return account;
}

}  // namespace hmi
