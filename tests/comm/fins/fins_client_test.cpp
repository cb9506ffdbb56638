/*
 * Runs the FINS/TCP client against a scripted Python server whose mode string picks normal or
 * faulty behaviour, and checks result codes, data bytes and the server's log of received frames.
 * Connection starts the server, connects to its port, and closes the context before the server
 * goes away. FinsSetTimeout takes no context, so the time-out has to be set before the connect or
 * read it is meant for. A log line is a three-character prefix followed by three characters per
 * byte, so byte n starts at column 3 + 3n.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/fins_client.h"
#include "comm/fins_client_p.h"
#include "comm/support/fake_plc_server.h"
#include "support/scheduler_times.h"

namespace {

// The destructor body runs before the members are destroyed, so FinsClose still has a live server
// at the other end. A failed connect leaves its code in error, so tests check that before they
// rely on the context.
struct Connection {
    explicit Connection(const std::string& mode, int timeout_ms = 1000) : server("fins/fins_server.py", mode) {
        // Must come before the connect, because the handshake inside it already waits for the
        // server.
        FinsSetTimeout(timeout_ms);
        // Configured nodes 5 and 9 are replaced by the server's assignment (10 and 1).
        context = FinsConnectTcp("127.0.0.1", server.port(), 0, 5, 0, 0, 9, 0, &error, 1);
        if (context != nullptr) context->plc_mode = kFinsCsCjSeries;
    }
    ~Connection() { FinsClose(context); }

    // Sets the time-out back to 1000 ms and zeroes two bytes per word, so old data can't pass for
    // a new answer. A test that needs a shorter time-out has to call FinsReadWords directly.
    int ReadWords(const char* address, std::vector<std::uint8_t>* words, int count) {
        FinsSetTimeout(1000);
        words->assign(static_cast<std::size_t>(count) * 2, 0);
        return FinsReadWords(context, address, words->data(), count);
    }

    FakePlcServer server;
    // Starts at -1 so that a connect which stored no code can't look like success, which is 0.
    int error = -1;
    FinsContext* context = nullptr;
};

// Puts the high byte first, so Word(0xBEEF) gives BE EF; bits above the low sixteen are dropped.
std::vector<std::uint8_t> Word(int value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

TEST(FinsClient, HandshakeAssignsNodesAndWordsTravelBigEndian) {
    Connection c("normal");
    ASSERT_NE(c.context, nullptr);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(c.context->local_node, 10);
    EXPECT_EQ(c.context->remote_node, 1);

    std::vector<std::uint8_t> words;
    ASSERT_EQ(c.ReadWords("DM100", &words, 1), 0);
    // The server answers an unwritten word with 0x1000 plus its number, so DM100 reads as 0x1064.
    EXPECT_EQ(words, Word(0x1000 + 100));
    ASSERT_EQ(FinsWriteWords(c.context, "W10", Word(0xBEEF).data(), 1), 0);
    ASSERT_EQ(c.ReadWords("W10", &words, 1), 0);
    EXPECT_EQ(words, Word(0xBEEF));

    const std::uint8_t on = 1;
    // 0xEE is neither 0 nor 1, so a read that leaves the byte untouched fails the check below.
    std::uint8_t bit = 0xEE;
    ASSERT_EQ(FinsWriteBits(c.context, "H3.15", &on, 1), 0);
    ASSERT_EQ(FinsReadBits(c.context, "H3.15", &bit, 1), 0);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(c.ReadWords("H3", &words, 1), 0);
    // Setting bit 15 must leave the rest of the word alone: 0x1003 becomes 0x9003.
    EXPECT_EQ(words, Word((0x1000 + 3) | 0x8000));

    const std::vector<std::string> lines = c.server.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The first memory area read: DM word area 0x82, word 100, bit 0, count 1, SID 0.
    EXPECT_EQ(lines[1],
              "RX 46 49 4e 53 00 00 00 1a 00 00 00 02 00 00 00 00 "
              "80 00 02 00 01 00 00 0a 00 00 01 01 82 00 64 00 00 01");
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("BAD", 0), std::string::npos) << line;
}

TEST(FinsClient, LongTransfersAreSplitIntoFramesThatFit) {
    Connection c("normal");
    ASSERT_EQ(c.error, 0);
    std::vector<std::uint8_t> words;
    ASSERT_EQ(c.ReadWords("DM1000", &words, 300), 0);
    // Index 269 is the first word of the second frame, so a wrong start address there shows up at
    // that i.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(words[2 * i] << 8 | words[2 * i + 1], 0x1000 + 1000 + i) << i;

    std::vector<std::uint8_t> pattern(600);
    // The low byte of i * 3 repeats only every 256 bytes. Writes split after 267 words and reads
    // after 269, so the read back runs across the seam of the write.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 3);
    ASSERT_EQ(FinsWriteWords(c.context, "DM2000", pattern.data(), 300), 0);
    ASSERT_EQ(c.ReadWords("DM2000", &words, 300), 0);
    EXPECT_EQ(words, pattern);

    std::vector<std::uint8_t> bits(300);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = i % 3 == 0;
    // Starting at bit 7 makes the second frame begin inside a word: 7 + 267 = 274 is 17 words and
    // 2 bits, so the write goes on at CIO117.2.
    ASSERT_EQ(FinsWriteBits(c.context, "CIO100.7", bits.data(), 300), 0);
    std::vector<std::uint8_t> back(300, 0xEE);
    ASSERT_EQ(FinsReadBits(c.context, "CIO100.7", back.data(), 300), 0);
    EXPECT_EQ(back, bits);

    // Counts per frame: 269 + 31 read, 267 + 33 written, for words and bits alike.
    std::vector<int> counts;
    for (const std::string& line : c.server.Lines()) {
        ASSERT_EQ(line.rfind("BAD", 0), std::string::npos) << line;
        // Bytes 32 and 33 hold the count, high byte first: 01 0d is 269. The shorter handshake
        // line has no count and is passed over.
        if (line.size() > 3 * 33)
            counts.push_back(std::stoi(line.substr(3 + 3 * 32, 2) + line.substr(3 + 3 * 33, 2), nullptr, 16));
    }
    EXPECT_EQ(counts, (std::vector<int>{269, 31, 267, 33, 269, 31, 267, 33, 269, 31}));
}

TEST(FinsClient, AreaRowsDecideWhatMayBeReadAndWritten) {
    Connection c("normal");
    ASSERT_EQ(c.error, 0);
    const std::uint8_t value[2] = {0x00, 0x01};
    std::vector<std::uint8_t> words;
    EXPECT_EQ(FinsWriteWords(c.context, "A500", value, 1), 0);
    // The A area is split by word number: A100 can be read but not written, while A500 above
    // accepts the write.
    EXPECT_EQ(FinsWriteWords(c.context, "A100", value, 1), kFinsNoWriteArea);
    EXPECT_EQ(c.ReadWords("A100", &words, 1), 0);
    EXPECT_EQ(c.ReadWords("DM32768", &words, 1), kFinsNoReadArea);
    EXPECT_EQ(c.ReadWords("TIM0", &words, 1), kFinsNoReadArea);
    // Text that can't be decoded gets a different code from a well-formed address with no readable
    // area, such as TIM0.
    EXPECT_EQ(c.ReadWords("DM1.2.3", &words, 1), kFinsBadReadAddress);
    EXPECT_EQ(FinsWriteWords(c.context, "", value, 1), kFinsBadWriteAddress);
    EXPECT_EQ(FinsWriteWords(c.context, nullptr, value, 1), kFinsNoWriteAddress);
    EXPECT_EQ(FinsReadWords(c.context, "DM0", nullptr, 1), kFinsNoData);
    EXPECT_EQ(FinsReadWords(nullptr, "DM0", words.data(), 1), kFinsNoContext);
}

// Case, a leading blank and a blank before the number don't matter, and a missing bit number means
// bit 0. Bits stop at 15, and trailing letters or a number too large for the word are refused.
TEST(FinsClient, AddressTextsDecodeByTheirRules) {
    struct Case {
        const char* text;
        bool fails;
        const char* name;
        int word;
        int bit;
    } cases[] = {
        {"CIO0.15", false, "CIO", 0, 15}, {" cio0.15", false, "CIO", 0, 15}, {"dm 100", false, "DM", 100, 0},
        {"W7.", false, "W", 7, 0},        {"CIO0.16", true, "", 0, 0},       {"CIOX1", true, "", 0, 0},
        {"CIO", true, "", 0, 0},          {"DM1x", true, "", 0, 0},          {"DM99999999999999", true, "", 0, 0},
        {nullptr, true, "", 0, 0},
    };
    for (const Case& c : cases) {
        FinsAddress address;
        // FinsDecodeAddress returns true on failure, so the result is compared with fails, and
        // address is read only after a success.
        ASSERT_EQ(FinsDecodeAddress(c.text, &address), c.fails) << (c.text ? c.text : "null");
        if (c.fails) continue;
        EXPECT_STREQ(address.name, c.name);
        EXPECT_EQ(address.word, c.word);
        EXPECT_EQ(address.bit, c.bit);
    }
}

TEST(FinsClient, FaultyServersGiveTheirCodes) {
    struct Case {
        const char* mode;
        int code;
        bool stays_connected;
    } cases[] = {
        {"wrong-sid", kFinsUnansweredCommand, false},
        {"short", kFinsResponseIncomplete, true},
        {"close", kFinsTcpHeaderIncomplete, true},
        {"endcode=8140", 0x0100, true},
        {"endcode=1103", 0x1103, true},
    };
    for (const Case& c : cases) {
        Connection connection(c.mode);
        ASSERT_EQ(connection.error, 0) << c.mode;
        std::vector<std::uint8_t> words;
        // An end code can come back reduced: 0x8140 is reported as 0x0100, without the bits 0x8000
        // and 0x0040, while 0x1103 is passed on as it is.
        EXPECT_EQ(connection.ReadWords("DM0", &words, 1), c.code) << c.mode;
        EXPECT_EQ(connection.context->comm_type != 0, c.stays_connected) << c.mode;
    }
}

TEST(FinsClient, RepeatedFailuresBeyondTheLimitCloseTheConnection) {
    Connection c("endcode=1103");
    std::vector<std::uint8_t> words;
    EXPECT_EQ(c.ReadWords("DM0", &words, 1), 0x1103);
    // The first failure returns the server's own code and keeps the link. The second is one too
    // many: it closes the connection, so the third read is turned away as not connected.
    EXPECT_EQ(c.ReadWords("DM0", &words, 1), kFinsTooManyErrors);
    EXPECT_EQ(c.context->comm_type, 0);
    EXPECT_EQ(c.ReadWords("DM0", &words, 1), kFinsNotConnected);
}

TEST(FinsClient, HandshakeFailuresLeaveAnUnconnectedContext) {
    Connection refused("handshake=21");
    ASSERT_NE(refused.context, nullptr);
    EXPECT_EQ(refused.error, 0x8905);
    EXPECT_EQ(refused.context->comm_type, 0);

    int error = 0;
    FinsSetTimeout(500);
    FinsContext* not_ipv4 = FinsConnectTcp("plc.local", 9600, 0, 0, 0, 0, 0, 0, &error, 1);
    EXPECT_EQ(error, kFinsNotIpv4);
    // A connect that fails on a bad host still hands back a context to close; only the empty
    // address below yields a null one.
    FinsClose(not_ipv4);
    EXPECT_EQ(FinsConnectTcp("", 9600, 0, 0, 0, 0, 0, 0, &error, 1), nullptr);
    EXPECT_EQ(error, kFinsNoReadAddress);

    // The server is a temporary, destroyed at the end of the next statement, so only its port
    // number remains for the connect below.
    int closed_port = 0;
    { closed_port = FakePlcServer("fins/fins_server.py", "normal").port(); }
    FinsSetTimeout(500);
    FinsContext* nobody = FinsConnectTcp("127.0.0.1", closed_port, 0, 0, 0, 0, 0, 0, &error, 1);
    EXPECT_EQ(error, 0x8A1B);
    FinsClose(nobody);
}

TEST(FinsClient, ASilentServerCostsOneTimeOut) {
    Connection c("silent", 300);
    ASSERT_EQ(c.error, 0);
    FinsSetTimeout(300);
    std::vector<std::uint8_t> words(2);
    const UnloadedStopwatch read;
    // Called directly because Connection::ReadWords would raise the time-out to 1000 ms again.
    EXPECT_EQ(FinsReadWords(c.context, "DM0", words.data(), 1), kFinsTcpHeaderIncomplete);
    EXPECT_LT(read.Elapsed(), std::chrono::milliseconds(1500));
}

TEST(FinsClient, RequestsMatchOmronFinsByteForByte) {
    FakePlcServer reference("fins/fins_server.py", "normal");
    PeerProcess node({"/usr/bin/env", "node",
                      std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/fins/fins_client_capture.js",
                      std::to_string(reference.port())});
    // Waits for the Node client to finish before the log is read; its four lines are the
    // handshake, two reads and one write, which the calls below repeat in the same order.
    node.readToEnd(10000);
    std::vector<std::string> theirs = reference.Lines();
    ASSERT_EQ(theirs.size(), 4u) << "omron-fins did not run (tools/install-peers.sh)";

    Connection c("normal");
    ASSERT_EQ(c.error, 0);
    std::vector<std::uint8_t> words;
    ASSERT_EQ(c.ReadWords("DM100", &words, 1), 0);
    ASSERT_EQ(c.ReadWords("DM100", &words, 5), 0);
    const std::uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(FinsWriteWords(c.context, "DM200", data, 2), 0);
    std::vector<std::string> ours = c.server.Lines();
    ASSERT_EQ(ours.size(), 4u);
    // Service IDs count from 1 there and from 0 here: the SID field (byte 25) is left out.
    for (std::vector<std::string>* lines : {&theirs, &ours})
        for (std::string& line : *lines)
            if (line.size() > 3 + 3 * 25) line.replace(3 + 3 * 25, 2, "..");
    EXPECT_EQ(ours, theirs);
}

}  // namespace
