/*
 * Keeps one client polling a test server past the end of its channel tokens, once without security
 * and once signed and encrypted. The client connects, then reads the same node in a loop while a
 * set collects the token ids it reports. A renewal shows up as a new id in the set, and a failed
 * read ends the test at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua_test_peer.h"

using namespace opcua;

namespace {

// The server grants tokens of 2.5 s at most: polling for longer than two lifetimes must renew
// the token in time, on both channels, without one failed read.
class OpcUaTokenRenewalTest : public ::testing::TestWithParam<MessageSecurityMode> {};

TEST_P(OpcUaTokenRenewalTest, PollingOutlivesSeveralTokens) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity, "2500");
    ASSERT_TRUE(server.ready());
    ClientConfig config;
    config.endpoint_url = server.url();
    config.mode = GetParam();
    config.application_uri = kTestApplicationUri;
    // The client asks for 1000 ms but is expected to report 2500 ms after connecting, so it must
    // adopt the lifetime the server settles on.
    config.token_lifetime_ms = 1000;
    Client client(config);
    if (GetParam() == MessageSecurityMode::SignAndEncrypt) {
        ASSERT_TRUE(client.SetSecurity(identity.certificate, identity.private_key, server.certificate()));
    }
    ASSERT_EQ(StatusName(client.Connect()), "Good");
    EXPECT_EQ(client.token_lifetime_ms(), 2500u);
    NodeId node;
    ASSERT_TRUE(ParseNodeId("ns=1;s=Demo.Int32", node));
    std::set<std::uint32_t> tokens;
    // 6500 ms spans 2.6 lifetimes of 2500 ms, so the first token and at least two renewals are
    // expected: three distinct ids.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(6500);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<DataValue> values;
        ASSERT_EQ(StatusName(client.Read({{node, attribute::Value, {}}}, values)), "Good");
        // The fixed value shows that the answer still decodes correctly after a renewal, beyond
        // its status being good.
        ASSERT_EQ(values.at(0).value.numbers.at(0), -100000);
        tokens.insert(client.token_id());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(tokens.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothEndpoints, OpcUaTokenRenewalTest,
                         ::testing::Values(MessageSecurityMode::None, MessageSecurityMode::SignAndEncrypt));

}  // namespace
