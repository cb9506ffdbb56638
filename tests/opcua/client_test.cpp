/*
 * Runs the client against a live node-opcua server and judges connect, login, read, write and
 * browse by the status codes and values that come back. The parameterised tests run once in each
 * security mode against one shared server; each makes its own client through MakeClient, connects
 * it and then works through Node and ReadOne. Values written to the server outlive a test, so
 * tests that change a node write the initial value back at the end. The remaining tests build
 * their ClientConfig by hand, because they need wrong certificates, another server setting or no
 * server at all.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua_test_peer.h"

using namespace opcua;

namespace {

// A failed parse marks the test as failed but does not stop it, since a fatal ASSERT cannot be
// used in a function that returns a value.
NodeId Node(const std::string& text) {
    NodeId node;
    EXPECT_TRUE(ParseNodeId(text, node)) << text;
    return node;
}

// TEST_P and TEST_F tests on this fixture form two separate suites in GoogleTest, so the set-up
// below runs for each of them and the static pointers are filled anew.
class OpcUaClientTest : public ::testing::TestWithParam<MessageSecurityMode> {
protected:
    static void SetUpTestSuite() {
        // The identity comes first because the server's constructor puts its certificate into the
        // trusted folder before the process starts.
        identity_ = new TestIdentity(MakeTestIdentity(kTestApplicationUri));
        server_ = new OpcUaTestServer(*identity_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete identity_;
    }

    // The server's constructor reports a failed start only through ready(). A fatal failure in
    // SetUp makes GoogleTest skip the test body, so no test goes on with port 0.
    void SetUp() override { ASSERT_TRUE(server_->ready()) << "node-opcua server did not start"; }

    // Returns a client that is not yet connected, so a test can still check the result of Connect
    // itself. With an empty user SetUserName is not called at all.
    std::unique_ptr<Client> MakeClient(MessageSecurityMode mode, const std::string& user = {},
                                       const std::string& password = {}, std::uint32_t buffer_size = 65536) {
        ClientConfig config;
        config.endpoint_url = server_->url();
        config.mode = mode;
        config.application_uri = kTestApplicationUri;
        config.buffer_size = buffer_size;
        auto client = std::make_unique<Client>(config);
        // Only the encrypted mode needs certificates. The server's own one is read from its
        // folder, which is why the server must be up by now.
        if (mode == MessageSecurityMode::SignAndEncrypt) {
            EXPECT_TRUE(client->SetSecurity(identity_->certificate, identity_->private_key, server_->certificate()));
        }
        if (!user.empty()) client->SetUserName(user, password);
        return client;
    }

    // Checks the status of the service call only; the status of the node itself stays in the
    // returned DataValue for the caller to check. If nothing came back the result is a default
    // DataValue, so callers use at(0), which throws on an empty vector where [0] would be
    // undefined.
    DataValue ReadOne(Client& client, const std::string& node, const std::string& range = {}) {
        std::vector<DataValue> values;
        EXPECT_EQ(StatusName(client.Read({{Node(node), attribute::Value, range}}, values)), "Good");
        return values.empty() ? DataValue{} : values[0];
    }

    static TestIdentity* identity_;
    static OpcUaTestServer* server_;
};

TestIdentity* OpcUaClientTest::identity_ = nullptr;
OpcUaTestServer* OpcUaClientTest::server_ = nullptr;

TEST_P(OpcUaClientTest, ReadsAndWritesEveryType) {
    auto client = MakeClient(GetParam());
    ASSERT_EQ(StatusName(client->Connect()), "Good");
    // Values are held as double, which represents every 32-bit integer exactly, so the comparisons
    // below can be exact. The Float values 3.5 and -0.25 are exact in binary as well.
    struct Case {
        const char* node;
        BuiltinType type;
        double initial;
        double written;
    };
    // The written integers are limits of their types, and the initial unsigned ones lie above the
    // signed range: 65000 read as a signed 16-bit number would show up as -536, and 4000000000 as
    // a signed 32-bit one as -294967296.
    const Case cases[] = {
        {"ns=1;s=Demo.Boolean", BuiltinType::Boolean, 1, 0},
        {"ns=1;s=Demo.Int16", BuiltinType::Int16, -1234, -32768},
        {"ns=1;s=Demo.UInt16", BuiltinType::UInt16, 65000, 65535},
        {"ns=1;s=Demo.Int32", BuiltinType::Int32, -100000, 2147483647},
        {"ns=1;s=Demo.UInt32", BuiltinType::UInt32, 4000000000.0, 4294967295.0},
        {"ns=1;s=Demo.Float", BuiltinType::Float, 3.5, -0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const DataValue before = ReadOne(*client, c.node);
        ASSERT_TRUE(before.has_value);
        EXPECT_EQ(before.value.type, c.type);
        EXPECT_FALSE(before.value.is_array);
        // Must be fatal, since the next line indexes element 0 without a check.
        ASSERT_EQ(before.value.numbers.size(), 1u);
        EXPECT_EQ(before.value.numbers[0], c.initial);
        // Starts out bad, so a Good afterwards can only have been stored by Write.
        StatusCode result = status::BadUnexpectedError;
        ASSERT_EQ(StatusName(client->Write(Node(c.node), {}, Variant::Scalar(c.type, c.written), result)), "Good");
        EXPECT_EQ(StatusName(result), "Good");
        EXPECT_EQ(ReadOne(*client, c.node).value.numbers.at(0), c.written);
        // Puts the initial value back, because the same server serves the run in the other
        // security mode, which expects it again.
        client->Write(Node(c.node), {}, Variant::Scalar(c.type, c.initial), result);
    }
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.String").value.texts.at(0), "hello");
    StatusCode result = status::BadUnexpectedError;
    // In UTF-8 this text has 9 characters but 13 bytes, so a length counted in characters would
    // cut it short.
    ASSERT_EQ(client->Write(Node("ns=1;s=Demo.String"), {}, Variant::Text("你好, world"), result), status::Good);
    EXPECT_EQ(result, status::Good);
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.String").value.texts.at(0), "你好, world");
    client->Write(Node("ns=1;s=Demo.String"), {}, Variant::Text("hello"), result);
    const DataValue long_text = ReadOne(*client, "ns=1;s=Demo.String4097");
    EXPECT_EQ(long_text.value.texts.at(0), std::string(4097, 'b'));
}

// A refused node does not fail the service call: Read and Write still return Good, and the refusal
// stands in the status of the value or in the result argument.
TEST_P(OpcUaClientTest, TypeMismatchesAndUnknownNodesComeBackAsStatus) {
    auto client = MakeClient(GetParam());
    ASSERT_EQ(client->Connect(), status::Good);
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.Double").value.type, BuiltinType::Double);
    StatusCode result = status::Good;
    // Float into a Double node is refused although the number would fit; the type has to match
    // exactly.
    ASSERT_EQ(client->Write(Node("ns=1;s=Demo.Double"), {}, Variant::Scalar(BuiltinType::Float, 1.5), result),
              status::Good);
    EXPECT_EQ(StatusName(result), "BadTypeMismatch");
    EXPECT_EQ(StatusName(ReadOne(*client, "ns=1;s=Demo.Missing").status), "BadNodeIdUnknown");
    // The result still holds BadTypeMismatch from the write above, so BadNotWritable must come
    // from this call.
    ASSERT_EQ(client->Write(Node("ns=1;s=Demo.ReadOnly"), {}, Variant::Scalar(BuiltinType::Int32, 1), result),
              status::Good);
    EXPECT_EQ(StatusName(result), "BadNotWritable");
}

TEST_P(OpcUaClientTest, IndexRangeReadsAndWritesOneElement) {
    auto client = MakeClient(GetParam());
    ASSERT_EQ(client->Connect(), status::Good);
    const DataValue whole = ReadOne(*client, "ns=1;s=Demo.Int16Array");
    EXPECT_TRUE(whole.value.is_array);
    EXPECT_EQ(whole.value.numbers, (std::vector<double>{10, 11, 12, 13, 14}));
    // Index ranges count from 0, so "2" picks the third element, 12. The reply stays an array even
    // with a single element.
    const DataValue second = ReadOne(*client, "ns=1;s=Demo.Int16Array", "2");
    EXPECT_TRUE(second.value.is_array);
    EXPECT_EQ(second.value.numbers, (std::vector<double>{12}));
    Variant element = Variant::Scalar(BuiltinType::Int16, -7);
    // A write with an index range takes an array, so the scalar is turned into an array of one
    // element, {-7}.
    element.is_array = true;
    StatusCode result = status::BadUnexpectedError;
    ASSERT_EQ(client->Write(Node("ns=1;s=Demo.Int16Array"), "2", element, result), status::Good);
    EXPECT_EQ(result, status::Good);
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.Int16Array").value.numbers, (std::vector<double>{10, 11, -7, 13, 14}));
    // The array flag is still set, so only the number needs changing to restore the initial 12.
    element.numbers = {12};
    client->Write(Node("ns=1;s=Demo.Int16Array"), "2", element, result);
    // The array has indexes 0 to 4, so 9 lies wholly outside it.
    EXPECT_EQ(StatusName(ReadOne(*client, "ns=1;s=Demo.Int16Array", "9").status), "BadIndexRangeNoData");
}

TEST_P(OpcUaClientTest, BrowseStopsAtTheAskedCountWithAContinuationPoint) {
    auto client = MakeClient(GetParam());
    ASSERT_EQ(client->Connect(), status::Good);
    BrowseResult result;
    ASSERT_EQ(StatusName(client->Browse(Node("ns=1;s=Many"), 500, result)), "Good");
    EXPECT_EQ(result.status, status::Good);
    EXPECT_EQ(result.references.size(), 500u);
    EXPECT_FALSE(result.continuation_point.empty());
    EXPECT_EQ(PrintNodeId(result.references[0].target.node), "ns=1;s=Many.Item000");
    EXPECT_EQ(result.references[0].display_name.text, "Item000");
    EXPECT_EQ(result.references[0].node_class, 2u);

    // The same result object is used again, so this also shows that the continuation point of the
    // first browse does not linger in it.
    ASSERT_EQ(client->Browse(Node("ns=1;s=Demo"), 500, result), status::Good);
    EXPECT_TRUE(result.continuation_point.empty());
    EXPECT_GE(result.references.size(), 12u);
}

TEST_P(OpcUaClientTest, LongMessagesTravelInSeveralChunksBothWays) {
    // The smallest buffers allowed: the 500-reference browse reply and a 20000-byte text both
    // take several chunks.
    auto client = MakeClient(GetParam(), {}, {}, 8192);
    ASSERT_EQ(client->Connect(), status::Good);
    BrowseResult result;
    ASSERT_EQ(StatusName(client->Browse(Node("ns=1;s=Many"), 500, result)), "Good");
    ASSERT_EQ(result.references.size(), 500u);
    // The last reference is checked because it arrives at the end of the reply, after the chunks
    // have been joined.
    EXPECT_EQ(result.references[499].display_name.text, "Item499");
    std::string text(20000, 'x');
    // Position i holds letter i % 26, so position 8192 holds 'c'. Chunks joined in the wrong order
    // would then show, which a text of one repeated letter would hide.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    StatusCode written = status::BadUnexpectedError;
    ASSERT_EQ(StatusName(client->Write(Node("ns=1;s=Demo.String"), {}, Variant::Text(text), written)), "Good");
    EXPECT_EQ(written, status::Good);
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.String").value.texts.at(0), text);
    client->Write(Node("ns=1;s=Demo.String"), {}, Variant::Text("hello"), written);
}

TEST_P(OpcUaClientTest, UserNameLoginChecksThePassword) {
    auto client = MakeClient(GetParam(), "user1", "password1");
    ASSERT_EQ(StatusName(client->Connect()), "Good");
    EXPECT_EQ(ReadOne(*client, "ns=1;s=Demo.Int32").value.numbers.at(0), -100000);
    // The password went with the first login and is gone: it is never sent empty in its place.
    EXPECT_EQ(StatusName(client->Connect()), "BadIdentityTokenInvalid");
    // Giving the password again is enough to reuse the same client object; the failed attempt does
    // not spoil it.
    client->SetUserName("user1", "password1");
    EXPECT_EQ(StatusName(client->Connect()), "Good");
    auto refused = MakeClient(GetParam(), "user1", "wrong");
    EXPECT_EQ(StatusName(refused->Connect()), "BadUserAccessDenied");
    EXPECT_FALSE(refused->IsConnected());
}

// A server may offer its user-name login with token policy None, the password then in clear
// inside the channel: taken over a signed and encrypted channel, refused by us over a plain one,
// and that refusal said as ours.
TEST(OpcUaUserTokenPolicyNone, OnlyASignedAndEncryptedChannelCarriesThePassword) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    // The setting is part of the server's environment, so this test needs a server of its own. The
    // two numbers repeat the defaults, only to reach the fourth parameter.
    OpcUaTestServer server(identity, "600000", "0", {"OPCUA_USER_TOKEN_POLICY_NONE=1"});
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    struct Row {
        MessageSecurityMode mode;
        const char* password;
        const char* status;
        bool ours;
    };
    // The row with the wrong password shows that the server really checks what the encrypted
    // channel carries. The plain row uses the right password, so its refusal cannot be due to the
    // password.
    const Row rows[] = {
        {MessageSecurityMode::SignAndEncrypt, "password1", "Good", false},
        {MessageSecurityMode::SignAndEncrypt, "wrong", "BadUserAccessDenied", false},
        {MessageSecurityMode::None, "password1", "BadSecurityPolicyRejected", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.password) + (row.mode == MessageSecurityMode::None ? " plain" : " encrypted"));
        ClientConfig config;
        config.endpoint_url = server.url();
        config.mode = row.mode;
        config.application_uri = kTestApplicationUri;
        Client client(config);
        if (row.mode == MessageSecurityMode::SignAndEncrypt) {
            ASSERT_TRUE(client.SetSecurity(identity.certificate, identity.private_key, server.certificate()));
        }
        client.SetUserName("user1", row.password);
        EXPECT_EQ(StatusName(client.Connect()), row.status);
        EXPECT_EQ(client.IsConnected(), std::string(row.status) == "Good");
        // own_refusal() must be filled only when the client itself refused; a refusal by the
        // server, as in the second row, leaves it empty.
        EXPECT_EQ(!client.own_refusal().empty(), row.ours) << client.own_refusal();
    }
}

TEST_F(OpcUaClientTest, SecuredConnectTrustsOnlyTheGivenServerCertificate) {
    ClientConfig config;
    config.endpoint_url = server_->url();
    config.mode = MessageSecurityMode::SignAndEncrypt;
    config.application_uri = kTestApplicationUri;
    Client client(config);
    const TestIdentity stranger = MakeTestIdentity("urn:rididod:stranger");
    // Any readable certificate is accepted here as the one to trust. That the server presents a
    // different one comes out only in Connect.
    ASSERT_TRUE(client.SetSecurity(identity_->certificate, identity_->private_key, stranger.certificate));
    EXPECT_EQ(StatusName(client.Connect()), "BadCertificateUntrusted");
    EXPECT_FALSE(client.IsConnected());
    // Two ways to give unusable material: a private key that does not belong to the certificate,
    // and a server certificate of one byte.
    EXPECT_FALSE(client.SetSecurity(identity_->certificate, stranger.private_key, server_->certificate()));
    EXPECT_FALSE(client.SetSecurity(identity_->certificate, identity_->private_key, Bytes{'x'}));
    // The status changes from untrusted to invalid, so after a failed SetSecurity the material
    // accepted earlier is no longer used.
    EXPECT_EQ(StatusName(client.Connect()), "BadCertificateInvalid");
}

TEST_F(OpcUaClientTest, ClientsOutsideTheServersTrustListAreRefused) {
    // Carries the same application URI as the trusted identity but a fresh key, so only the
    // certificate itself can be the reason for the refusal.
    const TestIdentity stranger = MakeTestIdentity(kTestApplicationUri);
    ClientConfig config;
    config.endpoint_url = server_->url();
    config.mode = MessageSecurityMode::SignAndEncrypt;
    config.application_uri = kTestApplicationUri;
    Client client(config);
    ASSERT_TRUE(client.SetSecurity(stranger.certificate, stranger.private_key, server_->certificate()));
    EXPECT_TRUE(IsBad(client.Connect()));
    EXPECT_FALSE(client.IsConnected());
}

TEST(OpcUaClientConnect, UnreachableOrMalformedEndpointsFailWithTheirStatus) {
    ClientConfig config;
    config.timeout_ms = 500;
    config.endpoint_url = "opc.tcp://127.0.0.1:1";
    EXPECT_EQ(StatusName(Client(config).Connect()), "BadConnectionRejected");
    config.endpoint_url = "http://127.0.0.1:4840";
    EXPECT_EQ(StatusName(Client(config).Connect()), "BadTcpEndpointUrlInvalid");
    config.endpoint_url = "opc.tcp://127.0.0.1:4840";
    config.mode = MessageSecurityMode::SignAndEncrypt;
    // SetSecurity was not called. The missing certificate is expected as the status whether or not
    // something listens on that port.
    EXPECT_EQ(StatusName(Client(config).Connect()), "BadCertificateInvalid");
}

// Without this line the TEST_P tests above would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(BothEndpoints, OpcUaClientTest,
                         ::testing::Values(MessageSecurityMode::None, MessageSecurityMode::SignAndEncrypt));

}  // namespace
