/*
 * Runs the device sessions and the node browser against node-opcua servers on the local machine
 * and compares values, operator messages and failure kinds exactly. Most tests build a device with
 * Unsecured or Secured, change one or two fields, open a session with CreateDeviceSession and read
 * or write a tag made by Tag. The suite server outlives the single tests, so a test that writes a
 * node puts a fixed value back afterwards. One test uses a silent listener instead of a server to
 * prove that refused settings cause no connection, and one goes through the whole IoEngine rather
 * than a bare session.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "comm/device_settings_rules.h"
#include "comm/engine/engine_test_support.h"
#include "comm/field_write_approval.h"
#include "comm/io_engine.h"
#include "comm/opc_session.h"
#include "model/records/all_records.h"
#include "opcua/opcua_test_peer.h"
#include "platform/owners_file_read.h"
#include "support/scoped_environment_variable.h"

namespace fs = std::filesystem;

namespace {

// One node-opcua server for the suite, a private folder holding the client's certificate, key
// and the trusted server certificate, and a private per-user protection key for the password.
class OpcSessionTest : public ::testing::Test {
protected:
    // The order matters. The folder comes first because the configuration path and the certificate
    // files lie inside it, the environment variable is set before a test protects a password, and
    // the server is built from the identity, so the identity must exist before it.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "rididod-opc-session-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the X characters inside pattern, so the path is copied only after that
        // call.
        folder_ = new fs::path(pattern);
        config_home_ = new ScopedEnvironmentVariable("XDG_CONFIG_HOME", (*folder_ / "config").string());
        identity_ = new TestIdentity(MakeTestIdentity(kTestApplicationUri));
        server_ = new OpcUaTestServer(*identity_);
        WriteWholeFile(File("client.pem"), identity_->certificate);
        WriteWholeFile(File("client.key"), identity_->private_key);
        WriteWholeFile(File("server.pem"), server_->certificate());
    }
    // Deletes in reverse order of creation. The server goes before the identity it was built from,
    // and the folder's content is removed while folder_ still holds its path.
    static void TearDownTestSuite() {
        delete server_;
        delete identity_;
        delete config_home_;
        fs::remove_all(*folder_);
        delete folder_;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a server that did not start
    // is reported as such and not as a row of connection errors.
    void SetUp() override { ASSERT_TRUE(server_->ready()) << "node-opcua server did not start"; }

    static std::string File(const std::string& name) { return (*folder_ / name).string(); }

    // The plain device that the others are derived from. Plain connections need
    // opc_allow_unsecured; without it the session refuses the settings before it connects.
    static HmiDevice Unsecured() {
        HmiDevice device;
        device.transport = kHmiTransportOpcUa;
        device.host = "127.0.0.1";
        device.tcp_port = server_->port();
        device.timeout_ms = 3000;
        device.opc_allow_unsecured = true;
        return device;
    }

    // Turns the plain device into a signed and encrypted one. Permission for plain connections is
    // withdrawn, so a missing security setting cannot be hidden by an unencrypted login. The host
    // is the server's full URL here, which also exercises the other way of giving an endpoint.
    // With an empty user the login stays anonymous and no password is protected.
    static HmiDevice Secured(const std::string& user = {}, const std::string& password = {}) {
        HmiDevice device = Unsecured();
        device.host = server_->url();
        device.opc_allow_unsecured = false;
        device.opc_security_mode = 1;
        device.opc_certificate = File("client.pem");
        device.opc_private_key = File("client.key");
        device.opc_trusted_server = File("server.pem");
        device.opc_application_uri = kTestApplicationUri;
        device.opc_username = user;
        if (!user.empty()) {
            // EXPECT and not ASSERT, because an ASSERT returns without a value and does not
            // compile in a function that returns a device.
            EXPECT_TRUE(hmi::ProtectForUser(password, device.opc_password_protected));
        }
        return device;
    }

    // Scale, offset, array index and symbol path keep the defaults of HmiTag; tests that need
    // others set them on the result.
    static HmiTag Tag(const std::string& node, int value_type, bool writable = true) {
        HmiTag tag;
        tag.address = node;
        tag.value_type = value_type;
        tag.writable = writable;
        return tag;
    }

    // Every device variant the session must serve alike.
    static std::vector<HmiDevice> EveryEndpoint() { return {Unsecured(), Secured(), Secured("user1", "password1")}; }

    // Plain pointers, so that SetUpTestSuite and TearDownTestSuite decide the order of
    // construction and destruction themselves.
    static inline fs::path* folder_ = nullptr;
    static inline ScopedEnvironmentVariable* config_home_ = nullptr;
    static inline TestIdentity* identity_ = nullptr;
    static inline OpcUaTestServer* server_ = nullptr;
};

// The devices take turns on the same server, so each pass must leave the nodes as it found them.
// If a restoring write were dropped, the next device would read the written value where the
// initial one is expected.
TEST_F(OpcSessionTest, ReadsAndWritesEveryTypeOnEveryEndpoint) {
    struct Case {
        const char* node;
        int value_type;
        double initial;
        double written;
    };
    // The written values sit at the edges where a wrong width or sign shows: 32767 is the Int16
    // maximum, -2147483648 the Int32 minimum and 4294967295 the UInt32 maximum. The initial 65000
    // does not fit a signed 16-bit number. 3.5 and -1.25 are exact in binary, so the float can be
    // compared with EXPECT_EQ.
    const Case cases[] = {
        {"ns=1;s=Demo.Boolean", kHmiValueBool, 1, 0},
        {"ns=1;s=Demo.Int16", kHmiValueInt16, -1234, 32767},
        {"ns=1;s=Demo.UInt16", kHmiValueUInt16, 65000, 1},
        {"ns=1;s=Demo.Int32", kHmiValueInt32, -100000, -2147483648.0},
        {"ns=1;s=Demo.UInt32", kHmiValueUInt32, 4000000000.0, 4294967295.0},
        {"ns=1;s=Demo.Float", kHmiValueFloat32, 3.5, -1.25},
    };
    for (const HmiDevice& device : EveryEndpoint()) {
        // Gives the device a short number in failure output: Secured() shows 1 * 10 + 0 = 10, the
        // same with a user name 11.
        SCOPED_TRACE(device.opc_security_mode * 10 + !device.opc_username.empty());
        const auto session = hmi::CreateDeviceSession(device);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.node);
            const HmiTag tag = Tag(c.node, c.value_type);
            hmi::IoReply reply = session->Read(tag);
            ASSERT_EQ(reply.error, "");
            EXPECT_EQ(reply.value, c.initial);
            reply = session->WriteValue(tag, c.written);
            ASSERT_EQ(reply.error, "");
            EXPECT_EQ(reply.value, c.written);
            // The reply to a write carries a value too, so a separate read is needed to show that
            // the server holds it.
            EXPECT_EQ(session->Read(tag).value, c.written);
            EXPECT_EQ(session->WriteValue(tag, c.initial).error, "");
        }
        const HmiTag text = Tag("ns=1;s=Demo.String", kHmiValueString);
        EXPECT_EQ(session->Read(text).text, "hello");
        // Text outside ASCII shows that multi-byte characters survive the way to the server and
        // back.
        const hmi::IoReply written = session->WriteText(text, "温度 OK");
        EXPECT_EQ(written.error, "");
        EXPECT_EQ(written.text, "温度 OK");
        EXPECT_EQ(session->Read(text).text, "温度 OK");
        EXPECT_EQ(session->WriteText(text, "hello").error, "");
    }
}

TEST_F(OpcSessionTest, EngineeringValuesUseScaleAndOffsetBothWays) {
    const auto session = hmi::CreateDeviceSession(Secured());
    HmiTag tag = Tag("ns=1;s=Demo.Int16", kHmiValueInt16);
    tag.scale = 0.1;
    tag.offset = 5;
    // A read gives raw * scale + offset, here -1234 * 0.1 + 5 = -118.4. 0.1 is not exact in
    // binary, hence the tolerance.
    EXPECT_NEAR(session->Read(tag).value, -1234 * 0.1 + 5, 1e-9);
    // A write runs the formula backwards: (1.55 - 5) / 0.1 = -34.5, which is no whole number. The
    // session refuses it and does not round.
    EXPECT_EQ(session->WriteValue(tag, 1.55).error, "数值越界或无法由节点类型准确表示");
    // (15 - 5) / 0.1 = 100 is whole and is written. With scale 1 and offset 0 the read below shows
    // that raw 100.
    ASSERT_EQ(session->WriteValue(tag, 15).error, "");
    tag.scale = 1;
    tag.offset = 0;
    EXPECT_EQ(session->Read(tag).value, 100);
    EXPECT_EQ(session->WriteValue(tag, 1.5).error, "数值越界或无法由节点类型准确表示");
    EXPECT_EQ(session->WriteValue(tag, -1234).error, "");
}

TEST_F(OpcSessionTest, TypeIndexAndLengthRules) {
    const auto session = hmi::CreateDeviceSession(Unsecured());
    struct Case {
        const char* node;
        int value_type;
        int index;
        std::string error;
        double value;
    };
    const std::string mismatch = "OPC UA节点类型不一致；数组须指定一个有效下标";
    // A tag's type must match the node's type exactly: Double is not narrowed to Float32, and
    // Int16 is not read as UInt16. Index -1 means no index, which suits a scalar but is a mismatch
    // on an array, while index 2 picks the element holding 12. Index 9 is past the end and comes
    // back with the status name in brackets. A failed read reports the value 0.
    const Case cases[] = {
        {"ns=1;s=Demo.Double", kHmiValueFloat32, -1, mismatch, 0},
        {"ns=1;s=Demo.Int16", kHmiValueUInt16, -1, mismatch, 0},
        {"ns=1;s=Demo.Int16", 7, -1, mismatch, 0},
        {"ns=1;s=Demo.Int16Array", kHmiValueInt16, 2, "", 12},
        {"ns=1;s=Demo.Int16Array", kHmiValueInt16, -1, mismatch, 0},
        {"ns=1;s=Demo.Int16Array", kHmiValueInt16, 9, "数组下标超出范围或无效（BadIndexRangeNoData）", 0},
        {"ns=1;s=Demo.Missing", kHmiValueInt16, -1, "节点不存在或NodeId无效，请检查NodeId（BadNodeIdUnknown）", 0},
        {"ns=1;s=Demo.String4097", kHmiValueString, -1, "字符串超过4096字节", 0},
        {"ns=1;x=Demo", kHmiValueInt16, -1, "NodeId无效，示例ns=2;s=Machine.Speed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        HmiTag tag = Tag(c.node, c.value_type);
        tag.opc_array_index = c.index;
        const hmi::IoReply reply = session->Read(tag);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.value, c.value);
    }
    // The limit is inclusive: 4096 bytes are read whole, and the 4097 bytes in the table above are
    // refused.
    EXPECT_EQ(session->Read(Tag("ns=1;s=Demo.String4096", kHmiValueString)).text, std::string(4096, 'a'));
    // The address alone would be an invalid NodeId, so a successful read proves that a filled
    // symbol_path is used in its place.
    HmiTag symbol = Tag("ns=1;x=ignored", kHmiValueInt32);
    symbol.symbol_path = "ns=1;s=Demo.Int32";
    EXPECT_EQ(session->Read(symbol).value, -100000);
}

TEST_F(OpcSessionTest, WritesToOneArrayElementAndRefusalsBeforeTheWire) {
    const auto session = hmi::CreateDeviceSession(Secured());
    HmiTag element = Tag("ns=1;s=Demo.Int16Array", kHmiValueInt16);
    // Only this element is addressed; the write must carry the same index as the read that checks
    // it.
    element.opc_array_index = 3;
    ASSERT_EQ(session->WriteValue(element, -5).error, "");
    EXPECT_EQ(session->Read(element).value, -5);
    EXPECT_EQ(session->WriteValue(element, 13).error, "");

    // The tag's own writable flag decides here. The node itself takes writes, as the scale test
    // shows.
    EXPECT_EQ(session->WriteValue(Tag("ns=1;s=Demo.Int16", kHmiValueInt16, false), 1).error, "变量只读");
    EXPECT_EQ(session->WriteValue(Tag("ns=1;s=Demo.String", kHmiValueString), 1).error,
              "数值越界或无法由节点类型准确表示");
    // WriteText answers with one message for three causes: a read-only tag, a tag that is no
    // string, and text over 4096 bytes. Exactly 4096 bytes still pass.
    const std::string text_refused = "字符串只读、类型错误或超长";
    EXPECT_EQ(session->WriteText(Tag("ns=1;s=Demo.String", kHmiValueString, false), "x").error, text_refused);
    EXPECT_EQ(session->WriteText(Tag("ns=1;s=Demo.Int16", kHmiValueInt16), "x").error, text_refused);
    EXPECT_EQ(session->WriteText(Tag("ns=1;s=Demo.String", kHmiValueString), std::string(4097, 'x')).error,
              text_refused);
    EXPECT_EQ(session->WriteText(Tag("ns=1;s=Demo.String", kHmiValueString), std::string(4096, 'x')).error, "");
    EXPECT_EQ(session->WriteText(Tag("ns=1;s=Demo.String", kHmiValueString), "hello").error, "");
    // The identifier after i= is empty. The write path words a bad NodeId differently from the
    // read path.
    EXPECT_EQ(session->WriteValue(Tag("i=", kHmiValueInt16), 1).error, "NodeId格式无效");
    // Reading a Double node as Float32 gives the session's own mismatch text, whereas writing it
    // gives the status BadTypeMismatch.
    EXPECT_EQ(session->WriteValue(Tag("ns=1;s=Demo.Double", kHmiValueFloat32), 1).error,
              "写入值的类型与节点类型不符（BadTypeMismatch）");
    // The tag is marked writable although the node is not, so the tag's flag does not stop the
    // write and the refusal carries a status name.
    EXPECT_EQ(session->WriteValue(Tag("ns=1;s=Demo.ReadOnly", kHmiValueInt32), 1).error,
              "节点不可写（BadNotWritable）");
}

TEST_F(OpcSessionTest, SecurityFilesCredentialsAndTrustAreChecked) {
    // Three bad files for three checks: nothing at all, 3 MiB against the limit of 2 MiB, and 100
    // bytes that pass the size check but are no certificate.
    WriteWholeFile(File("empty.pem"), {});
    WriteWholeFile(File("huge.pem"), Bytes(3u * 1024 * 1024, 'A'));
    WriteWholeFile(File("garbage.pem"), Bytes(100, 'A'));
    // A well-formed certificate of another identity, so that only the comparison with the real
    // server's certificate can fail.
    const TestIdentity stranger = MakeTestIdentity("urn:rididod:stranger");
    WriteWholeFile(File("stranger.pem"), stranger.certificate);
    const HmiTag tag = Tag("ns=1;s=Demo.Int32", kHmiValueInt32);
    // Which file, why, and what to do: the operator's account must be able to read it.
    const auto unreadable = [](const std::string& what, const fs::path& file, const std::string& why) {
        return "OPC UA " + what + " " + file.string() + " 当前系统用户 " + hmi::platform::AccountName(::geteuid()) +
               " 无法读取（" + why +
               "）：运行账户须能进入其所在目录并读取它，例如把它放在团队目录中，属组设为 rididod、权限 0640";
    };
    struct Case {
        HmiDevice device;
        std::string error;
        // What is wrong here holds until the settings change; a server's refusal of the session is paced.
        hmi::IoFailure failure = hmi::IoFailure::kSettingsRefused;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh Secured() device, so exactly the one change made by the
    // callback can cause the expected error.
    const auto with = [&](auto change, const std::string& error,
                          hmi::IoFailure failure = hmi::IoFailure::kSettingsRefused) {
        HmiDevice device = Secured();
        change(device);
        cases.push_back({device, error, failure});
    };
    with([&](HmiDevice& d) { d.opc_certificate = File("empty.pem"); },
         unreadable("客户端证书", File("empty.pem"), "为空或超过 2 MiB"));
    with([&](HmiDevice& d) { d.opc_private_key = File("huge.pem"); },
         unreadable("客户端私钥", File("huge.pem"), "为空或超过 2 MiB"));
    with([&](HmiDevice& d) { d.opc_trusted_server = File("missing.pem"); },
         unreadable("受信服务器证书", File("missing.pem"), "No such file or directory"));
    // The file can be read, so the failure comes later, when certificate and key are put into the
    // encrypted configuration, and the message names no file.
    with([&](HmiDevice& d) { d.opc_certificate = File("garbage.pem"); }, "证书/私钥无效，无法建立加密配置");
    // The settings are usable in themselves, and the mismatch shows only against the running
    // server. Hence kSessionRefused and not kSettingsRefused.
    with([&](HmiDevice& d) { d.opc_trusted_server = File("stranger.pem"); },
         "OPC UA证书校验失败，请检查双方证书与信任列表（BadCertificateUntrusted）", hmi::IoFailure::kSessionRefused);
    // The stored password is replaced by text that ProtectForUser did not produce. Decryption
    // fails in the client, so this counts as a settings error and not as a refused login.
    with(
        [&](HmiDevice& d) {
            d.opc_username = "user1";
            d.opc_password_protected = "00ff";
        },
        "设备凭据不能在当前系统用户下解密，加密数据格式无效或已损坏：请重新输入或重新确认");
    // A wrong password and an unknown user give the same message, so the operator is not told
    // which of the two was wrong.
    cases.push_back({Secured("user1", "wrong"),
                     "OPC UA服务器拒绝访问：用户名或密码错误，或该账号无此权限（BadUserAccessDenied）",
                     hmi::IoFailure::kSessionRefused});
    cases.push_back({Secured("nobody", "password1"),
                     "OPC UA服务器拒绝访问：用户名或密码错误，或该账号无此权限（BadUserAccessDenied）",
                     hmi::IoFailure::kSessionRefused});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto session = hmi::CreateDeviceSession(c.device);
        const hmi::IoReply reply = session->Read(tag);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.failure, c.failure);
        EXPECT_EQ(reply.value, 0);
    }
}

// A port on 127.0.0.1 that listens and never answers: it shows whether a client tried to connect.
class SilentListener {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, port_ stays 0, which the caller must check. After listen the kernel completes
    // connections by itself, so a client can connect without an accept running.
    SilentListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 8) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (socket_ >= 0) ::close(socket_);
    }
    // A copy would close the same descriptor a second time in its destructor.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // Takes every connection made so far; true when there was one.
    bool Connected() {
        bool any = false;
        pollfd waiting{socket_, POLLIN, 0};
        // With timeout 0 poll only looks and does not wait, so the call is meaningful after the
        // client has returned. Emptying the whole queue keeps an earlier connection from being
        // counted for a later case.
        while (::poll(&waiting, 1, 0) == 1) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) break;
            ::close(connection);
            any = true;
        }
        return any;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST_F(OpcSessionTest, UnsafeOrInvalidSettingsAreRefusedBeforeConnecting) {
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    const HmiTag tag = Tag("ns=1;s=Demo.Int32", kHmiValueInt32);
    // Applied last, so it overrides the endpoint of the suite server. The short timeout keeps the
    // one permitted client from waiting long for an answer that does not come.
    const auto at_listener = [&](HmiDevice device) {
        device.host = "127.0.0.1";
        device.tcp_port = listener.port();
        device.timeout_ms = 200;
        return device;
    };
    struct Case {
        HmiDevice device;
        const char* error;
    };
    std::vector<Case> cases;
    HmiDevice device = Unsecured();
    device.opc_allow_unsecured = false;
    cases.push_back({device, "OPC UA未允许隔离网络非加密连接"});
    device = Unsecured();
    device.opc_username = "user1";
    cases.push_back({device, "OPC UA账号认证必须使用签名加密连接"});
    device = Unsecured();
    // Plain connections are still allowed on this device, yet encryption without its files must be
    // refused and must not fall back to plain.
    device.opc_security_mode = 1;
    cases.push_back({device, "OPC UA加密配置缺少证书、私钥、受信证书或应用URI"});
    device = Unsecured();
    device.opc_security_mode = 2;
    cases.push_back({device, "OPC UA安全模式无效"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const HmiDevice refused = at_listener(c.device);
        const hmi::IoReply reply = hmi::CreateDeviceSession(refused)->Read(tag);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.failure, hmi::IoFailure::kSettingsRefused);
        // Browsing takes a device and not a session, so it is checked separately for the same
        // refusal. i=85 is the standard Objects folder.
        EXPECT_EQ(hmi::BrowseOpcNodes(refused, "i=85").error, c.error);
        EXPECT_FALSE(listener.Connected()) << "a refused setting reached the network";
    }
    // The listener does see a client that is allowed to connect.
    EXPECT_NE(hmi::CreateDeviceSession(at_listener(Unsecured()))->Read(tag).error, "");
    // Without this counter-check the EXPECT_FALSE above would also pass with a listener that
    // notices nothing.
    EXPECT_TRUE(listener.Connected());
}

TEST_F(OpcSessionTest, EndpointTakenFromTheHostOrBuiltFromHostAndPort) {
    HmiDevice device = Unsecured();
    // A complete URL is used as it stands, and a trailing slash does no harm. The plain host names
    // below are joined with tcp_port instead.
    device.host = server_->url() + "/";
    EXPECT_EQ(hmi::CreateDeviceSession(device)->Read(Tag("ns=1;s=Demo.Int32", kHmiValueInt32)).value, -100000);
    device.host = "localhost";
    EXPECT_EQ(hmi::CreateDeviceSession(device)->Read(Tag("ns=1;s=Demo.Int32", kHmiValueInt32)).value, -100000);
    device.host = "127.0.0.1";
    device.tcp_port = 1;
    device.timeout_ms = 200;
    EXPECT_EQ(hmi::CreateDeviceSession(device)->Read(Tag("ns=1;s=Demo.Int32", kHmiValueInt32)).error,
              "无法连接OPC UA服务器（服务器未运行、端口未开放或地址错误）（BadConnectionRejected）");
    // A bare IPv6 address is put in brackets, so it reaches the network (where nothing listens).
    device.host = "::1";
    EXPECT_EQ(hmi::CreateDeviceSession(device)->Read(Tag("ns=1;s=Demo.Int32", kHmiValueInt32)).error,
              "无法连接OPC UA服务器（服务器未运行、端口未开放或地址错误）（BadConnectionRejected）");
    // Only the exact lower-case scheme is a URL; anything else gets scheme and port around it.
    device.host = "OPC.TCP://127.0.0.1:" + std::to_string(server_->port());
    EXPECT_EQ(hmi::CreateDeviceSession(device)->Read(Tag("ns=1;s=Demo.Int32", kHmiValueInt32)).error,
              "OPC UA服务器不认该终结点地址（BadTcpEndpointUrlInvalid）");
}

// A server that offers its user-name login with token policy None: through the lane, a signed
// and encrypted device logs in with its user name and reads; a wrong password is the server's
// refusal in words; a plain device with a user name is refused here, on its device line.
TEST_F(OpcSessionTest, AUserNameWithTokenPolicyNoneTravelsOnlyInAnEncryptedChannel) {
    // This second server has its own certificate, so that one is saved and trusted in place of the
    // suite server's.
    OpcUaTestServer plain_tokens(*identity_, "600000", "0", {"OPCUA_USER_TOKEN_POLICY_NONE=1"});
    ASSERT_TRUE(plain_tokens.ready()) << "node-opcua server did not start";
    WriteWholeFile(File("plain_tokens.pem"), plain_tokens.certificate());
    const auto at_server = [&](HmiDevice device) {
        device.id = 1;
        device.host = plain_tokens.url();
        device.tcp_port = plain_tokens.port();
        device.opc_trusted_server = File("plain_tokens.pem");
        return device;
    };
    // Unsecured() brings no encryption, and the user name added here is what makes the device
    // unacceptable.
    HmiDevice plain = at_server(Unsecured());
    plain.host = "127.0.0.1";
    plain.opc_username = "user1";
    struct Row {
        const char* name;
        HmiDevice device;
        std::string error;
        hmi::DeviceAnswer said;
    };
    const Row rows[] = {
        {"encrypted, right password", at_server(Secured("user1", "password1")), "", hmi::DeviceAnswer::kAnswered},
        {"encrypted, wrong password", at_server(Secured("user1", "wrong")),
         "OPC UA服务器拒绝访问：用户名或密码错误，或该账号无此权限（BadUserAccessDenied）", hmi::DeviceAnswer::kSilent},
        {"plain", plain, "OPC UA账号认证必须使用签名加密连接", hmi::DeviceAnswer::kSettingsRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HmiTag tag = Tag("ns=1;s=Demo.Int32", kHmiValueInt32);
        // The ids tie the tag to the device, whose id is 1 too, and the source makes the engine
        // read it from there.
        tag.id = 1;
        tag.device_id = 1;
        tag.source = kHmiSourceDevice;
        hmi::IoEngine engine(hmi::CreateDeviceSession, {});
        engine.Configure({row.device}, {tag});
        hmi::IoResults results;
        // Waits for the first finished pass over the device. A failed login also ends in a pass,
        // so the refused rows do not run into the limit.
        ASSERT_TRUE(DrainUntil(
            engine, results, [](const hmi::IoResults& r) { return !r.passes.empty(); }, 20000));
        engine.Stop();
        ASSERT_FALSE(results.readings.empty());
        // Only the beginning is compared, so the engine may add words after the session's message.
        // For an empty expected error substr(0, 0) is empty and proves nothing, which is why the
        // block below checks the whole text.
        EXPECT_EQ(results.readings[0].error.substr(0, row.error.size()), row.error);
        if (row.error.empty()) {
            EXPECT_EQ(results.readings[0].error, "");
            EXPECT_EQ(results.readings[0].value, -100000);
        }
        EXPECT_EQ(results.passes[0].said, row.said);
    }
}

TEST_F(OpcSessionTest, BrowseListsChildrenWithTheirTypesAndStopsAt500) {
    hmi::OpcBrowseResult demo = hmi::BrowseOpcNodes(Secured("user1", "password1"), "ns=1;s=Demo");
    ASSERT_EQ(demo.error, "");
    EXPECT_FALSE(demo.truncated);
    // A missing node is recorded as a failure and a default item returned, so the remaining nodes
    // are still checked.
    const auto find = [&](const std::string& node) {
        for (const hmi::OpcBrowseItem& item : demo.items)
            if (item.node_id == node) return item;
        ADD_FAILURE() << node << " not listed";
        return hmi::OpcBrowseItem{};
    };
    struct Expected {
        const char* node;
        int value_type;
        bool type_known;
        bool writable;
        bool is_array;
    };
    // A Double node has no matching tag type: type_known is false and value_type falls back to
    // kHmiValueInt16, so value_type means something only together with type_known. An array
    // reports the type of its elements and sets is_array.
    const Expected expected[] = {
        {"ns=1;s=Demo.Boolean", kHmiValueBool, true, true, false},
        {"ns=1;s=Demo.UInt16", kHmiValueUInt16, true, true, false},
        {"ns=1;s=Demo.UInt32", kHmiValueUInt32, true, true, false},
        {"ns=1;s=Demo.Float", kHmiValueFloat32, true, true, false},
        {"ns=1;s=Demo.String", kHmiValueString, true, true, false},
        {"ns=1;s=Demo.Double", kHmiValueInt16, false, true, false},
        {"ns=1;s=Demo.Int16Array", kHmiValueInt16, true, true, true},
        {"ns=1;s=Demo.ReadOnly", kHmiValueInt32, true, false, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.node);
        const hmi::OpcBrowseItem item = find(e.node);
        EXPECT_TRUE(item.is_variable);
        EXPECT_EQ(item.value_type, e.value_type);
        EXPECT_EQ(item.type_known, e.type_known);
        EXPECT_EQ(item.writable, e.writable);
        EXPECT_EQ(item.is_array, e.is_array);
    }
    EXPECT_EQ(find("ns=1;s=Demo.Int16").display_name, "Int16");

    const hmi::OpcBrowseResult objects = hmi::BrowseOpcNodes(Unsecured(), "i=85");
    ASSERT_EQ(objects.error, "");
    bool found_folder = false;
    for (const hmi::OpcBrowseItem& item : objects.items)
        if (item.node_id == "ns=1;s=Many") {
            found_folder = true;
            EXPECT_FALSE(item.is_variable);
            // A folder carries the same fallback type as an unsupported variable; is_variable
            // tells the two apart.
            EXPECT_EQ(item.value_type, kHmiValueInt16);
            EXPECT_FALSE(item.type_known);
        }
    EXPECT_TRUE(found_folder);

    // Reaching the limit is no error: the first 500 children are returned and truncated is set.
    // Numbering starts at 0, so the last one kept is Item499, and its type is still filled in.
    const hmi::OpcBrowseResult many = hmi::BrowseOpcNodes(Secured(), "ns=1;s=Many");
    EXPECT_EQ(many.error, "");
    EXPECT_TRUE(many.truncated);
    ASSERT_EQ(many.items.size(), 500u);
    EXPECT_EQ(many.items[499].node_id, "ns=1;s=Many.Item499");
    EXPECT_EQ(many.items[499].value_type, kHmiValueInt32);

    // q is no NodeId identifier letter, so the text cannot be parsed. The next start node is well
    // formed but unknown to the server.
    EXPECT_EQ(hmi::BrowseOpcNodes(Unsecured(), "ns=1;q=1").error, "浏览起点NodeId无效");
    const hmi::OpcBrowseResult missing = hmi::BrowseOpcNodes(Unsecured(), "ns=1;s=Nowhere");
    EXPECT_EQ(missing.error, "节点不存在或NodeId无效，请检查NodeId（BadNodeIdUnknown）");
    EXPECT_TRUE(missing.items.empty());
    // A browse the server fails as a whole is told in words too, its status name in brackets.
    const hmi::OpcBrowseResult faulted = hmi::BrowseOpcNodes(Unsecured(), "ns=1;s=ServiceFault.800B0000");
    EXPECT_EQ(faulted.error, "节点浏览失败：OPC UA服务器不支持该服务（BadServiceUnsupported）");
    EXPECT_TRUE(faulted.items.empty());
}

}  // namespace
