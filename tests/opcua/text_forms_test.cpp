/*
 * Checks the text side of the OPC UA code through three separate groups: node ids parsed and
 * printed, endpoint URLs split into host and port, and status codes turned into names. Valid node
 * ids must survive parse then print unchanged, while malformed ones must make the parser return
 * false. The URL cases run from one table holding the expected verdict, host and port. No state is
 * shared between the tests.
 */
#include <gtest/gtest.h>

#include "opcua/opcua_endpoint_url.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua/opcua_status.h"

using namespace opcua;

// The texts are already in the printer's own spelling, so string equality is a fair check. In
// "s=a;b=c" the text after "s=" is kept whole, including the semicolon and what looks like a
// second form.
TEST(OpcUaNodeIdText, EveryFormPrintsBackToItself) {
    for (const char* text :
         {"i=85", "ns=2;s=Machine.Speed", "ns=2;i=1001", "ns=65535;i=4294967295",
          "g=09087e75-8e5e-499b-954f-f2a9603db28a", "ns=3;b=AAECAw==", "b=/w==", "s=a;b=c", "ns=1;s=温度"}) {
        NodeId node;
        ASSERT_TRUE(ParseNodeId(text, node)) << text;
        EXPECT_EQ(PrintNodeId(node), text);
    }
    NodeId node;
    ASSERT_TRUE(ParseNodeId("ns=2;s=Machine.Speed", node));
    EXPECT_EQ(node.namespace_index, 2);
    EXPECT_EQ(node.kind, NodeId::Kind::String);
    EXPECT_EQ(node.text, "Machine.Speed");
    // Upper-case digits are accepted and give the same bytes as the lower-case spelling above.
    ASSERT_TRUE(ParseNodeId("g=09087E75-8E5E-499B-954F-F2A9603DB28A", node));
    EXPECT_EQ(node.guid[0], 0x75);  // Data1 travels little-endian
    // The fourth group, 954F, is stored in written order, so byte 8 is 0x95.
    EXPECT_EQ(node.guid[8], 0x95);
    ASSERT_TRUE(ParseNodeId("b=AAECAw==", node));
    // The length 4 is needed because the bytes start with a NUL, which would otherwise end the
    // string at once.
    EXPECT_EQ(node.text, std::string("\0\1\2\3", 4));
}

TEST(OpcUaNodeIdText, MalformedTextIsRefused) {
    // The numeric limits are tested one step past the edge: 4294967296 does not fit 32 bits and
    // 65536 does not fit 16.
    for (const char* text : {"", "85", "i=", "i=-1", "i=4294967296", "i=12x", "ns=65536;i=1", "ns=;i=1", "ns=1",
                             "ns=1;", "s=", "x=1", "g=09087e75-8e5e-499b-954f-f2a9603db28",
                             "g=09087e75x8e5e-499b-954f-f2a9603db28a", "b=AAE", "b=A===", "b=", "NS=1;i=1"}) {
        NodeId node;
        EXPECT_FALSE(ParseNodeId(text, node)) << text;
    }
}

TEST(OpcUaEndpointUrl, HostPortAndBracketedAddresses) {
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"opc.tcp://10.0.0.5:4840/ua", true, "10.0.0.5", 4840},
        {"opc.tcp://plc-1:48010", true, "plc-1", 48010},
        {"opc.tcp://plc-1", true, "plc-1", 4840},
        {"opc.tcp://[::1]:4841/path", true, "::1", 4841},
        {"opc.tcp://[fe80::1]", true, "fe80::1", 4840},
        {"opc.tcp://[::1:4841", false, "", 0},
        {"opc.tcp://host:", false, "", 0},
        {"opc.tcp://host:70000", false, "", 0},
        {"opc.tcp://host:0", false, "", 0},
        {"opc.tcp://:4840", false, "", 0},
        {"OPC.TCP://host:4840", false, "", 0},
        {"http://host:4840", false, "", 0},
    };
    for (const Case& c : cases) {
        EndpointUrl endpoint;
        // The assertion stops the table at the first wrong verdict; host and port are compared
        // only for URLs meant to parse.
        ASSERT_EQ(ParseEndpointUrl(c.url, endpoint), c.valid) << c.url;
        if (c.valid) {
            EXPECT_EQ(endpoint.host, c.host);
            EXPECT_EQ(endpoint.port, c.port);
        }
    }
}

TEST(OpcUaStatusName, StandardNamesAndFlagsAndUnknownCodes) {
    EXPECT_EQ(StatusName(0), "Good");
    EXPECT_EQ(StatusName(0x800A0000u), "BadTimeout");
    EXPECT_EQ(StatusName(0x801F0000u), "BadUserAccessDenied");
    EXPECT_EQ(StatusName(0x80340000u), "BadNodeIdUnknown");
    EXPECT_EQ(StatusName(0x80740000u), "BadTypeMismatch");
    EXPECT_EQ(StatusName(0x801A0000u), "BadCertificateUntrusted");
    EXPECT_EQ(StatusName(0x40920000u), "UncertainInitialValue");
    // The low 16 bits do not take part in the lookup: 0x80740480 is looked up as 0x80740000.
    EXPECT_EQ(StatusName(0x80740480u), "BadTypeMismatch");  // info bits set
    EXPECT_EQ(StatusName(0x81FF0000u), "0x81FF0000");
}
