/*
 * Tests sealing of secrets and of field acceptance proofs with a key that belongs to one user, or
 * with a production key shared by a group. The fixture gives each test its own configuration
 * folder, so the user key is made anew there. Two tests need root: they prepare files, start this
 * same test program as the user nobody on a DISABLED_ test, and exchange blobs and proofs through
 * a folder both can reach. The parent then opens what the child left, so both directions are
 * checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "comm/field_write_approval.h"
#include "comm/private_config_folder.h"
#include "model/records/device_records.h"
#include "platform/user_protection.h"
#include "support/as_nobody.h"
#include "support/file_text.h"
#include "support/scoped_environment_variable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExchangeVariable = "RIDIDOD_PROTECT_EXCHANGE";

// Takes lstat, so a link is reported as itself and not as its target, and keeps the permission
// bits without the file type.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Parent and child processes build the same record here, so when a proof is refused the difference
// lies in the key and not in the device data.
HmiDevice AcceptedDevice() {
    HmiDevice device;
    device.model = "XD5E-30T-E";
    device.firmware = "V3.7";
    device.field_validation_record = "FAT-2026-117 line 3";
    return device;
}

using ProtectForUser = PrivateConfigFolder;

TEST_F(ProtectForUser, RoundTripCreatesAPrivateKeyFile) {
    // The key does not exist until something is sealed; the first ProtectForUser call makes both
    // the folder and the file.
    EXPECT_FALSE(fs::exists(KeyFile()));
    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("口令 secret", hex));
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
    EXPECT_EQ(ModeOf(KeyFile().parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    // The output must be lower case, because UnprotectForUser refuses upper-case digits, as the
    // next test shows.
    EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    EXPECT_EQ(hex.find("secret"), std::string::npos);

    std::string plain = "stale";
    ASSERT_TRUE(hmi::UnprotectForUser(hex, plain));
    EXPECT_EQ(plain, "口令 secret");
    std::string again;
    ASSERT_TRUE(hmi::ProtectForUser("口令 secret", again));
    EXPECT_NE(again, hex) << "every blob has its own nonce";

    // Empty input is a success with empty output in both directions, so a secret that was never
    // set does not look like a damaged one.
    EXPECT_TRUE(hmi::UnprotectForUser("", plain));
    EXPECT_EQ(plain, "");
    EXPECT_TRUE(hmi::ProtectForUser("", hex));
    EXPECT_TRUE(hmi::UnprotectForUser(hex, plain));
    EXPECT_EQ(plain, "");
}

TEST_F(ProtectForUser, RefusesDamagedOrForeignInput) {
    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("field secret", hex));
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string tampered = hex;
    // The replacement always differs from the digit that was there: '0' becomes '1', anything else
    // becomes '0'.
    tampered[hex.size() / 2] = tampered[hex.size() / 2] == '0' ? '1' : '0';
    // Two digits are one byte, so the length stays even and the refusal cannot come from the
    // odd-length check.
    std::string truncated = hex.substr(0, hex.size() - 2);

    struct Case {
        const char* what;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"upper-case hex", upper},
        {"tampered byte", tampered},
        {"odd length", hex.substr(0, hex.size() - 1)},
        {"cut tag", truncated},
        {"not hex", std::string(hex.size(), 'g')},
        {"over-long", std::string(32770, 'a')},
        {"too short to be a blob", "0102"},
    };
    for (const Case& c : cases) {
        std::string plain = "stale";
        // A refusal must also clear the output, or a caller that ignores the result would go on
        // with the old text.
        EXPECT_FALSE(hmi::UnprotectForUser(c.input, plain)) << c.what;
        EXPECT_EQ(plain, "") << c.what;
    }

    std::string out;
    // The limit is 4096 bytes of plain text, inclusive.
    EXPECT_TRUE(hmi::ProtectForUser(std::string(4096, 'p'), out));
    EXPECT_FALSE(hmi::ProtectForUser(std::string(4097, 'p'), out));
}

TEST_F(ProtectForUser, AnotherKeyFileOpensNothing) {
    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("field secret", hex));
    // The right key is kept in memory, because the steps below remove the file and need its bytes
    // again for a changed copy and for a linked one.
    const std::string key = ReadText(KeyFile());

    // The bytes are still the right ones here; the group's read permission alone makes the key
    // unusable.
    fs::permissions(KeyFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string plain;
    EXPECT_FALSE(hmi::UnprotectForUser(hex, plain)) << "a key others may read is not used";

    std::string other = key;
    // One changed byte keeps the length right, and the owner-only mode is set again below, so the
    // refusal can come only from the key's value.
    other[0] = static_cast<char>(other[0] ^ 0x5a);
    fs::remove(KeyFile());
    WriteText(KeyFile(), other);
    fs::permissions(KeyFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(hmi::UnprotectForUser(hex, plain)) << "wrong key file";

    fs::remove(KeyFile());
    EXPECT_FALSE(hmi::UnprotectForUser(hex, plain)) << "unprotecting never makes a key";
    EXPECT_FALSE(fs::exists(KeyFile()));

    // The link's target gets the right key and the right mode, which leaves the link itself as the
    // reason for the refusal. The link may be made first, since it can point to a file that does
    // not exist yet.
    fs::create_symlink(root_ / "elsewhere.key", KeyFile());
    WriteText(root_ / "elsewhere.key", key);
    fs::permissions(root_ / "elsewhere.key", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(hmi::UnprotectForUser(hex, plain)) << "a linked key file is not followed";
}

// Run by TwoUsers below as the user nobody, with the exchange folder in the environment.
TEST(ProtectForUserAsNobody, DISABLED_Child) {
    // ABlobOfOneUserNeverOpensForAnother sets this variable and asks for the test by name. The
    // DISABLED_ prefix keeps an ordinary run, which has no exchange folder, from starting it.
    const char* exchange_text = std::getenv(kExchangeVariable);
    ASSERT_NE(exchange_text, nullptr);
    const fs::path exchange = exchange_text;
    std::string plain = "stale";
    EXPECT_FALSE(hmi::UnprotectForUser(ReadText(exchange / "root.hex"), plain));
    EXPECT_EQ(plain, "");

    // Sealing here makes nobody's own key in the configuration folder it was given. The parent
    // later checks the owner and mode of that file.
    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("nobody secret", hex));
    ASSERT_TRUE(hmi::UnprotectForUser(hex, plain));
    EXPECT_EQ(plain, "nobody secret");
    WriteText(exchange / "nobody.hex", hex);

    HmiDevice device = AcceptedDevice();
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(HmiDevice{}));
    // The record equals root's, yet root's proof does not hold for this user; a proof made here
    // for the same record does.
    device.field_validation_machine_proof = ReadText(exchange / "root.proof");
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(device));
    std::string proof;
    ASSERT_TRUE(hmi::MakeFieldWriteProof(device, proof));
    device.field_validation_machine_proof = proof;
    EXPECT_TRUE(hmi::VerifyFieldWriteProof(device));
    WriteText(exchange / "nobody.proof", proof);
}

TEST_F(ProtectForUser, ABlobOfOneUserNeverOpensForAnother) {
    if (geteuid() != 0) GTEST_SKIP() << "running as the user nobody needs root";
    const fs::path exchange = root_ / "exchange";
    const fs::path nobody_config = root_ / "nobody-config";
    fs::create_directories(exchange);
    fs::create_directories(nobody_config);
    // 65534 is the user and group number of nobody. The child creates its key below this folder,
    // so it must own it.
    ASSERT_EQ(chown(nobody_config.c_str(), 65534, 65534), 0);
    // The fixture's folder is open to its owner alone. Execute permission lets nobody pass through
    // to a known path without being able to list the folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(exchange, fs::perms::all);

    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("root secret", hex));
    WriteText(exchange / "root.hex", hex);
    HmiDevice device = AcceptedDevice();
    std::string proof;
    ASSERT_TRUE(hmi::MakeFieldWriteProof(device, proof));
    WriteText(exchange / "root.proof", proof);

    // The clone may lie where nobody cannot enter (root's home, mode 0700): nobody runs a copy of
    // this program from the test's own folder.
    const fs::path nobody_bin = root_ / "bin";
    fs::create_directories(nobody_bin);
    fs::permissions(nobody_bin, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // The link is read for its target's name, because the last part of /proc/self/exe itself is
    // just "exe".
    const fs::path program = nobody_bin / fs::read_symlink("/proc/self/exe").filename();
    fs::copy_file("/proc/self/exe", program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::group_read);
    // The texts are built before the fork, so the child has nothing left to do but change folder
    // and start the program.
    const std::string self = program.string();
    const std::string config_variable = "XDG_CONFIG_HOME=" + nobody_config.string();
    const std::string exchange_variable = std::string(kExchangeVariable) + "=" + exchange.string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The current folder may be one that nobody cannot enter, so the child moves to one it can
        // pass through before the user changes.
        if (chdir(root_.c_str()) != 0) _exit(126);
        execlp("runuser", "runuser", "-u", "nobody", "--", "env", config_variable.c_str(), exchange_variable.c_str(),
               self.c_str(), "--gtest_filter=ProtectForUserAsNobody.DISABLED_Child", "--gtest_also_run_disabled_tests",
               "--gtest_brief=1", static_cast<char*>(nullptr));
        // Reached only if runuser could not be started. _exit skips the exit handlers and buffered
        // output inherited from the parent, and the code shows up in the status check below.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the part run as nobody failed; run it for details";

    const fs::path nobody_key = nobody_config / "rididod" / "user-protect.key";
    struct stat info {};
    ASSERT_EQ(lstat(nobody_key.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    std::string plain = "stale";
    EXPECT_FALSE(hmi::UnprotectForUser(ReadText(exchange / "nobody.hex"), plain));
    EXPECT_EQ(plain, "");
    device.field_validation_machine_proof = ReadText(exchange / "nobody.proof");
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(device));
    // Root's own proof still holds for the same record, so the refusal just before was due to
    // nobody's proof and not to a change in the device.
    device.field_validation_machine_proof = proof;
    EXPECT_TRUE(hmi::VerifyFieldWriteProof(device));
}

// The machine's production key: a file of root that members of its group may read. What the
// engineer (root) seals with it opens for an operator (nobody) in that group, for no one outside
// it, and not under another machine's key; every refusal says which key sealed the blob.
constexpr gid_t kProductGroup = 4243;
// Tells the child process which side to play: "member" expects the blobs to open, another value
// expects refusals.
constexpr const char* kOperatorRoleVariable = "RIDIDOD_TEST_OPERATOR_ROLE";

// The key a fresh sealing by this user takes, as the blob tells when opened.
hmi::platform::SealingKey KeyOfAFreshSeal() {
    std::string blob;
    std::string plain;
    EXPECT_TRUE(hmi::platform::ProtectForCurrentUser("probe", blob));
    const hmi::platform::Unsealed unsealed = hmi::platform::UnprotectForCurrentUser(blob, plain);
    EXPECT_TRUE(unsealed);
    return unsealed.key;
}

// Writes 32 random bytes as a key of root, readable by the product group, in a folder that only
// root may change. Needs root for the chown. Calling it again on the same folder replaces the key
// and sets both modes anew, which the test below uses to stand for another machine and to undo a
// loosened permission.
fs::path MakeProductionKey(const fs::path& machine) {
    fs::create_directories(machine);
    fs::permissions(machine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path key = machine / "production.key";
    std::string bytes(32, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fs::remove(key);
    WriteText(key, bytes);
    EXPECT_EQ(::chown(key.c_str(), 0, kProductGroup), 0);
    EXPECT_EQ(::chmod(key.c_str(), 0640), 0);
    return key;
}

TEST_F(ProtectForUser, TheProductionKeyOpensForTheMembersOfItsGroupAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "running as the user nobody needs root";
    // Nobody must pass through the test's folder to the key.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path key = MakeProductionKey(root_ / "machine");
    const ScopedEnvironmentVariable production("RIDIDOD_PRODUCTION_KEY", key.string());
    // Checked first, since the rest of the test would prove nothing about the production key if
    // sealing had used the user's own.
    ASSERT_EQ(KeyOfAFreshSeal(), hmi::platform::SealingKey::kProduction);
    const TempFolder exchange("rididod-production-key");
    std::string hex;
    ASSERT_TRUE(hmi::ProtectForUser("engineer secret", hex));
    WriteText(exchange.path() / "engineer.hex", hex);
    HmiDevice device = AcceptedDevice();
    // The record is marked as validated and carries its matching fingerprint, so the lock reason
    // asked for further down speaks of the proof and not of a missing acceptance.
    device.field_write_validated = true;
    device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
    ASSERT_TRUE(hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof));
    WriteText(exchange.path() / "engineer.proof", device.field_validation_machine_proof);
    {
        // The same child test runs twice, and the variable lasts just for its block. This run
        // joins the product group; the next one gets no group and must be refused.
        const ScopedEnvironmentVariable role(kOperatorRoleVariable, "member");
        RunAsNobody(exchange.path(), "ProtectForUserAsOperator.DISABLED_Opens", kProductGroup);
    }
    {
        const ScopedEnvironmentVariable role(kOperatorRoleVariable, "outsider");
        RunAsNobody(exchange.path(), "ProtectForUserAsOperator.DISABLED_Opens");
    }
    // What the operator sealed in the group opens for the engineer too.
    std::string plain;
    // The file was written by the member run above, so this also shows that the run took place.
    EXPECT_TRUE(hmi::UnprotectForUser(ReadText(exchange.path() / "operator.hex"), plain));
    EXPECT_EQ(plain, "operator secret");

    // Another machine's key opens nothing of this one, and says so.
    MakeProductionKey(root_ / "machine");
    std::string refusal;
    EXPECT_FALSE(hmi::UnprotectForUser(hex, plain, &refusal));
    EXPECT_NE(refusal.find("由生产密钥加密，但本机生产密钥"), std::string::npos) << refusal;
    EXPECT_NE(hmi::FieldWriteLockReason(device).find("现场验收凭证无法在当前系统用户下打开，由生产密钥加密"),
              std::string::npos)
        << hmi::FieldWriteLockReason(device);

    // A key others may read, or in a folder others may change, is no production key: sealing falls
    // back to the user's own key and says so when opened elsewhere.
    for (const auto& loosen :
         std::vector<std::function<void()>>{[&] { ASSERT_EQ(::chmod(key.c_str(), 0644), 0); },
                                            [&] { ASSERT_EQ(::chmod(key.parent_path().c_str(), 0777), 0); }}) {
        // Starts from a good key and good modes each time, so each loosening is judged alone:
        // first a key file others may read (0644), then a folder others may write to (0777).
        MakeProductionKey(root_ / "machine");
        loosen();
        EXPECT_EQ(KeyOfAFreshSeal(), hmi::platform::SealingKey::kUser);
    }
}

// Run by the test above as nobody, in the product's group or outside it.
TEST(ProtectForUserAsOperator, DISABLED_Opens) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path exchange = NobodyFolder();
    // Nobody gets a configuration folder of its own inside the exchange folder, so its user key
    // cannot mix with the engineer's.
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (exchange / "config").string());
    const bool member = std::string(std::getenv(kOperatorRoleVariable)) == "member";
    // This record lacks the validated mark and the fingerprint that the engineer's had. The proof
    // still holds for a member, so it does not cover those two fields.
    HmiDevice device = AcceptedDevice();
    device.field_validation_machine_proof = ReadText(exchange / "engineer.proof");
    std::string plain;
    std::string refusal;
    if (member) {
        EXPECT_TRUE(hmi::UnprotectForUser(ReadText(exchange / "engineer.hex"), plain, &refusal)) << refusal;
        EXPECT_EQ(plain, "engineer secret");
        EXPECT_TRUE(hmi::VerifyFieldWriteProof(device));
        std::string hex;
        ASSERT_TRUE(hmi::ProtectForUser("operator secret", hex));
        // Left for the parent, which opens it as the engineer once this process has ended.
        WriteText(exchange / "operator.hex", hex);
        return;
    }
    // The refusal must say that the key exists but cannot be read by this user, which is a
    // different problem from a key that does not match.
    EXPECT_FALSE(hmi::UnprotectForUser(ReadText(exchange / "engineer.hex"), plain, &refusal));
    EXPECT_EQ(plain, "");
    EXPECT_NE(refusal.find("由本机生产密钥加密，当前系统用户读不到生产密钥"), std::string::npos) << refusal;
    EXPECT_FALSE(hmi::VerifyFieldWriteProof(device));
    // Outside the group the operator's own sealing uses a key of its own, which the engineer's
    // account cannot open either.
    EXPECT_EQ(KeyOfAFreshSeal(), hmi::platform::SealingKey::kUser);
}

}  // namespace
