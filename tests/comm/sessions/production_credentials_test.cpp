// The engineer (root) records an OPC UA device's password and its field-write acceptance; the
// operator (nobody) in the product's group logs in with them and may write, against a real server
// on 127.0.0.1. An account outside the group can read neither the client key nor the seals, and is
// told which file and what to do.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comm/field_write_approval.h"
#include "comm/opc_session.h"
#include "model/records/all_records.h"
#include "opcua/opcua_test_peer.h"
#include "support/as_nobody.h"
#include "support/file_text.h"
#include "support/scoped_environment_variable.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The key files are given to this group by number, and RunAsNobody gets the same number for the
// member run.
constexpr gid_t kCredentialsGroup = 4243;
// Tells the operator's test in which of its two roles it runs.
constexpr const char* kCredentialsRoleVariable = "RIDIDOD_TEST_OPERATOR_ROLE";

// The length is passed explicitly because the bytes may contain zeros. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void WriteIdentityBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Giving a file to owner 0 and a chosen group needs root, which the calling test checks first. An
// ASSERT leaves only this helper, but the test still counts as failed.
void ShareWithProductGroup(const fs::path& path, unsigned mode) {
    ASSERT_EQ(::chown(path.c_str(), 0, kCredentialsGroup), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The device as the engineer saved it, its files in `exchange`.
HmiDevice EngineersDevice(const fs::path& exchange) {
    // Engineer and operator both build the device here, so fingerprint and proof are taken from
    // equal fields. The password, fingerprint and proof are missing on purpose; each side adds
    // them itself.
    HmiDevice device;
    device.id = 1;
    device.transport = kHmiTransportOpcUa;
    device.host = ReadText(exchange / "url");
    device.timeout_ms = 3000;
    device.opc_security_mode = 1;
    device.opc_certificate = (exchange / "client.pem").string();
    device.opc_private_key = (exchange / "client.key").string();
    device.opc_trusted_server = (exchange / "server.pem").string();
    device.opc_application_uri = kTestApplicationUri;
    device.opc_username = "user1";
    device.model = "OPC UA 网关";
    device.firmware = "2.1";
    device.field_validation_record = "FAT-2026-204";
    device.field_write_validated = true;
    return device;
}

HmiTag CredentialsTag() {
    HmiTag tag;
    tag.address = "ns=1;s=Demo.Int32";
    tag.value_type = kHmiValueInt32;
    tag.writable = true;
    return tag;
}

TEST(ProductionCredentials, TheOperatorInTheGroupLogsInWithWhatTheEngineerSealed) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as the user nobody needs root";
    const TempFolder machine("rididod-machine");
    // Everyone may enter the folder, so the key file's own mode of 0640 decides who can read the
    // production key.
    fs::permissions(machine.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::path key = machine.path() / "production.key";
    std::string bytes(32, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), 32);
    WriteText(key, bytes);
    ShareWithProductGroup(key, 0640);
    // Set before anything is sealed, and kept until the end of the test so that both operator runs
    // happen while it is in place.
    const ScopedEnvironmentVariable production("RIDIDOD_PRODUCTION_KEY", key.string());
    const TempFolder engineer_config("rididod-engineer-config");
    // The engineer's configuration folder is separate from the operator's, so a key kept there is
    // of no use to the operator.
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", engineer_config.path().string());

    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    const OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    const TempFolder exchange("rididod-production-credentials");
    WriteText(exchange.path() / "url", server.url());
    WriteIdentityBytes(exchange.path() / "client.pem", identity.certificate);
    WriteIdentityBytes(exchange.path() / "client.key", identity.private_key);
    WriteIdentityBytes(exchange.path() / "server.pem", server.certificate());
    // These files are readable by everyone, so the outsider's login fails on the client key and
    // not on one of them.
    for (const char* name : {"url", "client.pem", "server.pem"}) ShareWithProductGroup(exchange.path() / name, 0644);
    // The client key as the README tells: readable by the product's group, by no one else.
    ShareWithProductGroup(exchange.path() / "client.key", 0640);

    HmiDevice device = EngineersDevice(exchange.path());
    // The steps build on each other: the fingerprint is taken from the device with its password
    // set, and the proof from the device with its fingerprint. The operator's test fills the
    // fields in the same order.
    ASSERT_TRUE(hmi::ProtectForUser("password1", device.opc_password_protected));
    device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
    ASSERT_TRUE(hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof));
    WriteText(exchange.path() / "password", device.opc_password_protected);
    WriteText(exchange.path() / "proof", device.field_validation_machine_proof);
    {
        // The block ends the variable's life before the next role is set.
        const ScopedEnvironmentVariable role(kCredentialsRoleVariable, "member");
        RunAsNobody(exchange.path(), "ProductionCredentialsAsOperator.DISABLED_LogsIn", kCredentialsGroup);
    }
    {
        const ScopedEnvironmentVariable role(kCredentialsRoleVariable, "outsider");
        // Without a group argument nobody is not in the product's group, so files with mode 0640
        // stay closed to it.
        RunAsNobody(exchange.path(), "ProductionCredentialsAsOperator.DISABLED_LogsIn");
    }
}

// The DISABLED_ prefix keeps this out of normal runs; the test above starts it by name for each
// role.
TEST(ProductionCredentialsAsOperator, DISABLED_LogsIn) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path exchange = NobodyFolder();
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (exchange / "operator-config").string());
    const bool member = std::string(std::getenv(kCredentialsRoleVariable)) == "member";
    HmiDevice device = EngineersDevice(exchange);
    device.opc_password_protected = ReadText(exchange / "password");
    // Computed again from the operator's own device and not copied over, so the engineer's proof
    // must fit what the operator really uses.
    device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
    device.field_validation_machine_proof = ReadText(exchange / "proof");
    const auto session = hmi::CreateDeviceSession(device);
    const hmi::IoReply reply = session->Read(CredentialsTag());
    if (member) {
        EXPECT_EQ(reply.error, "") << "the operator logs in with the engineer's password";
        EXPECT_EQ(hmi::FieldWriteLockReason(device), "") << "and writes under the engineer's acceptance";
        return;
    }
    // Only the part naming the file and the account is compared; the reason and the advice after
    // it are left open.
    EXPECT_NE(reply.error.find("OPC UA 客户端私钥 " + device.opc_private_key + " 当前系统用户 nobody 无法读取"),
              std::string::npos)
        << reply.error;
    // The outsider holds the engineer's proof but cannot read the production key, so field writes
    // stay locked and the reason names that key.
    EXPECT_NE(hmi::FieldWriteLockReason(device).find("由本机生产密钥加密，当前系统用户读不到生产密钥"),
              std::string::npos)
        << hmi::FieldWriteLockReason(device);
}

}  // namespace
