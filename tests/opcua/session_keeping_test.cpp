#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua_test_peer.h"
#include "support/fault_relay.h"

using namespace opcua;

namespace {

// The server closes a session left idle past the time-out it granted. A client asks for the
// time-out it is given, and one that paused past most of it makes its session anew before the
// next request, so a slow poll reads on; one whose time-out covers the pause keeps its session
// and connection.
TEST(OpcUaSessionKeeping, APauseLongerThanTheSessionTimeOutCostsANewSessionNotARead) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    FaultRelay relay(server.port());
    struct Case {
        std::uint32_t session_timeout_ms;
        int connections;
    };
    for (const Case c : {Case{300, 2}, Case{20000, 1}}) {
        SCOPED_TRACE(c.session_timeout_ms);
        ClientConfig config;
        config.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(relay.port());
        config.timeout_ms = 2000;
        config.session_timeout_ms = c.session_timeout_ms;
        Client client(config);
        const int before = relay.accepted();
        ASSERT_EQ(StatusName(client.Connect()), "Good");
        EXPECT_EQ(client.session_timeout_ms(), c.session_timeout_ms);
        NodeId node;
        ASSERT_TRUE(ParseNodeId("ns=1;s=Demo.Int32", node));
        std::vector<DataValue> values;
        ASSERT_EQ(StatusName(client.Read({{node, attribute::Value, {}}}, values)), "Good");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_EQ(StatusName(client.Read({{node, attribute::Value, {}}}, values)), "Good");
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].value.numbers.at(0), -100000);
        EXPECT_EQ(relay.accepted() - before, c.connections);
    }
}

// Every service call of a session, not only a read, makes a session the server dropped anew before
// its request, once.
TEST(OpcUaSessionKeeping, ADroppedSessionIsMadeAnewOnceBeforeTheNextReadWriteAndBrowse) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    FaultRelay relay(server.port());
    ClientConfig config;
    config.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(relay.port());
    config.timeout_ms = 2000;
    config.session_timeout_ms = 300;
    Client client(config);
    ASSERT_EQ(StatusName(client.Connect()), "Good");
    NodeId node;
    ASSERT_TRUE(ParseNodeId("ns=1;s=Demo.Int32", node));
    std::vector<DataValue> values;
    StatusCode written = status::Good;
    BrowseResult browsed;
    const struct {
        const char* what;
        std::function<StatusCode()> call;
    } calls[] = {
        {"read",
         [&] {
             return client.Read({{node, attribute::Value, {}}}, values);
         }},
        {"write", [&] { return client.Write(node, {}, Variant::Scalar(BuiltinType::Int32, -100000), written); }},
        {"browse", [&] { return client.Browse(NodeId::Numeric(85), 500, browsed); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const int before = relay.accepted();
        EXPECT_EQ(StatusName(call.call()), "Good");
        EXPECT_EQ(relay.accepted() - before, 1);
        EXPECT_TRUE(client.IsConnected());
    }
    EXPECT_EQ(StatusName(written), "Good");
    EXPECT_FALSE(browsed.references.empty());
}

}  // namespace
