/*
 * Checks password key derivation and account creation against a second implementation: each
 * password goes as hex to a Python process running PBKDF2-HMAC-SHA256 with 600000 rounds, and the
 * two digests are compared as lower-case hex. Account tests then build on that digest, and refusal
 * tests compare exact exception texts. Derivation overwrites the password string it is given, so a
 * test that needs the text afterwards must keep its own copy.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/password_key.h"
#include "support/test_programs.h"

namespace {

// The same derivation by Python's own PBKDF2, not by our code.
std::string PythonDigest(const std::string& password_hex, const std::string& salt_hex) {
    // Both arguments are plain hex, so they need no shell quoting. An empty password must become
    // '' or the salt would move up to argv[1].
    const std::string command =
        "/usr/bin/python3 -c \"import hashlib,sys; "
        "print(hashlib.pbkdf2_hmac('sha256', bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), "
        "600000).hex())\" " +
        (password_hex.empty() ? std::string("''") : password_hex) + " " + salt_hex;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(MarkedCommand(command).c_str(), "r"), pclose);
    std::string out;
    char buffer[128];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    // If the pipe fails, the result is empty and the caller's comparison fails.
    return out.substr(0, out.find('\n'));
}

std::string Hex(const std::string& bytes) {
    return hmi::ToLowerHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// An empty result means nothing was thrown. Exceptions other than std::runtime_error pass through
// and fail the test.
std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(PasswordKey, DigestsMatchPythonHashlib) {
    const std::string salt = "00112233445566778899aabbccddeeff";
    for (const std::string& password :
         {std::string("correct horse battery"), std::string("密码Ab3!\x01"), std::string(128, 'x'), std::string()}) {
        // Derivation zeroes its argument, so the loop's password stays intact for the Python call
        // below.
        std::string copy = password;
        const auto key = hmi::DerivePasswordKey(copy, salt);
        EXPECT_EQ(hmi::ToLowerHex(key.data(), key.size()), PythonDigest(Hex(password), salt));
        EXPECT_EQ(copy, std::string(password.size(), '\0')) << "the password is zeroed";
    }
}

TEST(PasswordKey, MadeAccountVerifiesOnlyItsOwnPassword) {
    const hmi::Account account = hmi::MakeAccount("op", "twelve bytes", 1);
    EXPECT_EQ(account.salt.size(), 32u);
    EXPECT_EQ(account.digest, PythonDigest(Hex("twelve bytes"), account.salt));
    EXPECT_TRUE(account.enabled);
    EXPECT_EQ(account.role, 1);
    EXPECT_TRUE(hmi::VerifyPassword(account, "twelve bytes"));
    EXPECT_FALSE(hmi::VerifyPassword(account, "twelve bytez"));
    hmi::Account upper = account;
    // A lower-case digest never holds 'A', so this alters the text whatever the salt was.
    upper.digest[0] = 'A';
    EXPECT_FALSE(hmi::VerifyPassword(upper, "twelve bytes"));
    EXPECT_NE(hmi::MakeAccount("op", "twelve bytes", 1).salt, account.salt);
}

TEST(PasswordKey, RefusalsSayWhy) {
    const std::string invalid = "用户名1～64字节，密码12～128字节，角色须有效";
    // 11 bytes, one under the minimum; the next case is 129, one over the maximum.
    EXPECT_EQ(Thrown([] { hmi::MakeAccount("op", "eleven byte", 1); }), invalid);
    EXPECT_EQ(Thrown([] { hmi::MakeAccount("op", std::string(129, 'p'), 1); }), invalid);
    EXPECT_EQ(Thrown([] { hmi::MakeAccount("", "twelve bytes", 1); }), invalid);
    EXPECT_EQ(Thrown([] { hmi::MakeAccount(std::string(65, 'n'), "twelve bytes", 1); }), invalid);
    // The hex escape ends before 'p', so the name is 'o', the control byte 0x7f and 'p'.
    EXPECT_EQ(Thrown([] { hmi::MakeAccount("o\x7fp", "twelve bytes", 1); }), invalid);
    EXPECT_EQ(Thrown([] { hmi::MakeAccount("op", "twelve bytes", 4); }), invalid);
    std::string password = "twelve bytes";
    // Only the salt's upper-case digits are wrong here, and the password is zeroed even though the
    // call throws.
    EXPECT_EQ(Thrown([&] { hmi::DerivePasswordKey(password, "00112233445566778899AABBCCDDEEFF"); }),
              "密码或盐字段无效");
    EXPECT_EQ(password, std::string(12, '\0'));
    std::string long_password(129, 'p');
    EXPECT_EQ(Thrown([&] { hmi::DerivePasswordKey(long_password, std::string(32, '0')); }), "密码或盐字段无效");
}

TEST(PasswordKey, RoleNames) {
    EXPECT_STREQ(hmi::RoleName(0), "只读");
    EXPECT_STREQ(hmi::RoleName(1), "操作员");
    EXPECT_STREQ(hmi::RoleName(2), "工程师");
    EXPECT_STREQ(hmi::RoleName(3), "管理员");
    // Numbers outside 0 to 3 fall back to the name of role 0.
    EXPECT_STREQ(hmi::RoleName(4), "只读");
    EXPECT_STREQ(hmi::RoleName(-1), "只读");
}

}  // namespace
