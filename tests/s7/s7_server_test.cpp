/*
 * Runs the S7 client against a live server process: preset values are read, writes are read back,
 * long transfers are split, and refusals come from the server or the client itself. One server
 * process serves the whole suite, while each test connects its own client in SetUp. The server's
 * memory therefore carries over from test to test. DB1 is only read here, so its preset values
 * hold throughout; writes go to DB2, DB3, flags and outputs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "s7/s7_client.h"
#include "s7_server_peer.h"

namespace {

class S7ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new S7ServerPeer(); }
    static void TearDownTestSuite() { delete peer_; }

    void SetUp() override {
        // The port stays 0 when no attempt of the peer saw the READY line. A fatal failure here
        // makes gtest skip the test body.
        ASSERT_NE(peer_->port, 0) << "node-snap7 server did not start (tools/install-peers.sh)";
        ASSERT_EQ(client_.SetParam(s7::kParamRemotePort, peer_->port), 0);
        ASSERT_EQ(client_.ConnectTo("127.0.0.1", 0, 2), 0);
    }

    std::vector<std::uint8_t> Read(int area, int db, int start, int amount, int* result) {
        // The buffer is full-sized and zeroed before the call, so indexing the returned bytes is
        // valid even after a failed read; only *result tells the failure.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(amount));
        *result = client_.ReadArea(area, db, start, amount, s7::kWordLengthByte, bytes.data());
        return bytes;
    }

    int ReadBit(int area, int db, int byte, int bit, int* result) {
        // 0xEE is neither 0 nor 1, so a read that leaves the buffer untouched cannot pass for a
        // bit value.
        std::uint8_t value = 0xEE;
        *result = client_.ReadArea(area, db, byte * 8 + bit, 1, s7::kWordLengthBit, &value);
        return value;
    }

    static S7ServerPeer* peer_;
    s7::Client client_;
};

S7ServerPeer* S7ServerTest::peer_ = nullptr;

TEST_F(S7ServerTest, NegotiatesTheAskedPduAndReadsBigEndianValues) {
    EXPECT_EQ(client_.pdu_length(), 480);
    int result = -1;
    const std::vector<std::uint8_t> db1 = Read(s7::kAreaDataBlock, 1, 0, 12, &result);
    ASSERT_EQ(result, 0) << s7::ErrorText(result);
    EXPECT_EQ(static_cast<std::int16_t>(db1[0] << 8 | db1[1]), 1234);
    EXPECT_EQ(static_cast<std::int16_t>(db1[2] << 8 | db1[3]), -2);
    EXPECT_EQ(db1[4] << 24 | db1[5] << 16 | db1[6] << 8 | db1[7], 100000);
    // The top byte is widened to unsigned first, so that shifting it by 24 cannot reach the sign
    // bit of an int. 3.5 has the pattern 0x40600000.
    const std::uint32_t bits = static_cast<std::uint32_t>(db1[8]) << 24 | db1[9] << 16 | db1[10] << 8 | db1[11];
    float real = 0;
    std::memcpy(&real, &bits, sizeof real);
    EXPECT_EQ(real, 3.5f);

    EXPECT_EQ(ReadBit(s7::kAreaDataBlock, 1, 12, 0, &result), 1);
    EXPECT_EQ(ReadBit(s7::kAreaDataBlock, 1, 12, 1, &result), 0);
    EXPECT_EQ(ReadBit(s7::kAreaDataBlock, 1, 12, 2, &result), 1);
    EXPECT_EQ(Read(s7::kAreaFlags, 0, 0, 1, &result)[0], 0x55);
    EXPECT_EQ(Read(s7::kAreaInputs, 0, 0, 1, &result)[0], 0xA5);
    EXPECT_EQ(result, 0);
}

TEST_F(S7ServerTest, WritesEveryAreaAndReadsItBack) {
    struct Case {
        int area;
        int db;
    } cases[] = {{s7::kAreaDataBlock, 2}, {s7::kAreaFlags, 0}, {s7::kAreaOutputs, 0}};
    for (const Case& c : cases) {
        const std::uint8_t value[4] = {0x12, 0x34, 0x56, 0x78};
        ASSERT_EQ(client_.WriteArea(c.area, c.db, 20, 4, s7::kWordLengthByte, value), 0);
        int result = -1;
        EXPECT_EQ(Read(c.area, c.db, 20, 4, &result), std::vector<std::uint8_t>(value, value + 4));
        EXPECT_EQ(result, 0) << s7::ErrorText(result);

        for (const std::uint8_t on : {1, 0}) {
            ASSERT_EQ(client_.WriteArea(c.area, c.db, 30 * 8 + 5, 1, s7::kWordLengthBit, &on), 0);
            // Bit 5 alone is 1 << 5 = 0x20. Writing 1 before 0 makes the second pass show that the
            // bit is really cleared.
            EXPECT_EQ(Read(c.area, c.db, 30, 1, &result)[0], on ? 0x20 : 0x00);
        }
    }
}

TEST_F(S7ServerTest, BitsAboveByte8191AreAddressedWholly) {
    int result = -1;
    // Byte 65534 is the last of DB3 and holds 0x80: bit address 524279 needs 19 bits.
    EXPECT_EQ(ReadBit(s7::kAreaDataBlock, 3, 65534, 7, &result), 1);
    EXPECT_EQ(result, 0) << s7::ErrorText(result);
    EXPECT_EQ(ReadBit(s7::kAreaDataBlock, 3, 65534, 6, &result), 0);

    const std::uint8_t on = 1;
    ASSERT_EQ(client_.WriteArea(s7::kAreaDataBlock, 3, 9000 * 8 + 3, 1, s7::kWordLengthBit, &on), 0);
    EXPECT_EQ(Read(s7::kAreaDataBlock, 3, 9000, 1, &result)[0], 0x08);
    // This needs to run before ReadsLongerThanOnePduAreSplit, which fills bytes 100 to 1299 of the
    // same DB3.
    EXPECT_EQ(Read(s7::kAreaDataBlock, 3, 1000, 1, &result)[0], 0x00);
}

TEST_F(S7ServerTest, ReadsLongerThanOnePduAreSplit) {
    const std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> bytes(1200);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        return bytes;
    }();
    // With a PDU of 480 bytes, 1200 bytes take at least three jobs in each direction.
    ASSERT_EQ(client_.WriteArea(s7::kAreaDataBlock, 3, 100, 1200, s7::kWordLengthByte, pattern.data()), 0);
    int result = -1;
    EXPECT_EQ(Read(s7::kAreaDataBlock, 3, 100, 1200, &result), pattern);
    EXPECT_EQ(result, 0) << s7::ErrorText(result);
}

TEST_F(S7ServerTest, CpuRefusalsKeepTheConnection) {
    int result = -1;
    Read(s7::kAreaDataBlock, 9, 0, 2, &result);
    EXPECT_EQ(s7::ErrorText(result), "CPU : Item not available");
    Read(s7::kAreaDataBlock, 1, 300, 2, &result);
    EXPECT_EQ(s7::ErrorText(result), "CPU : Address out of range");
    EXPECT_TRUE(client_.connected());
    // The low byte of 1234 (0x04D2) is 0xD2. Reading it after two refusals shows that the
    // connection still carries jobs.
    EXPECT_EQ(Read(s7::kAreaDataBlock, 1, 0, 2, &result)[1], 1234 & 0xFF);
    EXPECT_EQ(result, 0);
}

TEST_F(S7ServerTest, InvalidCallsAreRefusedBeforeTheWire) {
    std::uint8_t buffer[4] = {};
    // Besides the bare area and word length numbers, the calls try data block 0, two bits in one
    // call and an amount of zero.
    EXPECT_EQ(client_.ReadArea(0x85, 0, 0, 1, s7::kWordLengthByte, buffer), s7::kInvalidParams);
    EXPECT_EQ(client_.ReadArea(s7::kAreaDataBlock, 0, 0, 1, s7::kWordLengthByte, buffer), s7::kInvalidParams);
    EXPECT_EQ(client_.ReadArea(s7::kAreaFlags, 0, 0, 2, s7::kWordLengthBit, buffer), s7::kInvalidParams);
    EXPECT_EQ(client_.ReadArea(s7::kAreaFlags, 0, 0, 0, s7::kWordLengthByte, buffer), s7::kInvalidParams);
    EXPECT_EQ(client_.WriteArea(s7::kAreaFlags, 0, 0, 1, 0x04, buffer), s7::kInvalidParams);
    EXPECT_EQ(s7::ErrorText(s7::kInvalidParams), "CLI : invalid param(s) supplied");
    EXPECT_TRUE(client_.connected());
}

}  // namespace
