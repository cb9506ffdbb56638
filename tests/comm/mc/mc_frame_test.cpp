/*
 * Checks the MC 3E frame code in two ways: built and parsed bytes are compared with fixed arrays,
 * and then real frames are exchanged with a fake server over a socket. A request is made in steps,
 * from device name to McDevice, to a core message, to the packed frame. The library's buffers come
 * from malloc, and packing doesn't consume the core, so the caller frees both; Take does this for
 * a buffer whose bytes are wanted.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/mc_frame.h"
#include "comm/support/fake_plc_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes a library buffer over: its bytes, the buffer freed.
Bytes Take(McBuffer buffer) {
    // Copies before freeing, so the caller's McBuffer is left with a dangling pointer and must not
    // be read or freed again.
    Bytes bytes(buffer.data, buffer.data + buffer.length);
    std::free(buffer.data);
    return bytes;
}

// A name that doesn't parse fails the running test but still returns the device, so use this only
// for names that are meant to be valid.
McDevice Device(const char* name, int points = 1) {
    McDevice device;
    EXPECT_TRUE(McParseDeviceName(name, points, &device)) << name;
    return device;
}

Bytes ReadFrame(const char* name, int points, bool bit_units) {
    McBuffer core = McBuildReadMessage(Device(name, points), bit_units);
    Bytes frame = Take(McPackCommand(core, 0, 0));
    std::free(core.data);
    return frame;
}

TEST(McFrame, ReadOfD100IsTheKnownFrame) {
    // The length field 0C 00 is 12: two timer bytes plus the ten-byte core that starts at index
    // 11. The device number takes three bytes, low byte first, so D100 is 64 00 00, followed by
    // device code A8.
    EXPECT_EQ(ReadFrame("D100", 1, false), (Bytes{0x50, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x0C, 0x00, 0x0A, 0x00,
                                                  0x01, 0x04, 0x00, 0x00, 0x64, 0x00, 0x00, 0xA8, 0x01, 0x00}));
    const Bytes network_and_station = [] {
        McBuffer core = McBuildReadMessage(Device("M5"), true);
        Bytes frame = Take(McPackCommand(core, 3, 7));
        std::free(core.data);
        return frame;
    }();
    EXPECT_EQ(network_and_station[2], 3);
    EXPECT_EQ(network_and_station[6], 7);
    // Skipping 11 bytes leaves the core alone, where the subcommand 01 00 marks bit units.
    EXPECT_EQ(Bytes(network_and_station.begin() + 11, network_and_station.end()),
              (Bytes{0x01, 0x04, 0x01, 0x00, 0x05, 0x00, 0x00, 0x90, 0x01, 0x00}));
}

TEST(McFrame, WriteBodiesPackBitsAndKeepWords) {
    const std::uint8_t on = 1, off = 0;
    EXPECT_EQ(Take(McBuildBitWriteMessage(Device("M0"), &on, 1)),
              (Bytes{0x01, 0x14, 0x01, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x10}));
    EXPECT_EQ(Take(McBuildBitWriteMessage(Device("M0"), &off, 1)).back(), 0x00);
    // Two points share a byte, the first in the high half. Any nonzero value counts as on, so 1,
    // 0, 7 packs to 10 10, and the unused low half of the last byte stays 0.
    const std::uint8_t three[] = {1, 0, 7};
    EXPECT_EQ(Take(McBuildBitWriteMessage(Device("Y10", 3), three, 3)),
              (Bytes{0x01, 0x14, 0x01, 0x00, 0x10, 0x00, 0x00, 0x9D, 0x03, 0x00, 0x10, 0x10}));

    McBuffer words{static_cast<std::uint8_t*>(std::malloc(4)), 4};
    std::memcpy(words.data, "\x34\x12\x78\x56", 4);
    EXPECT_EQ(Take(McBuildWordWriteMessage(Device("W1A0", 2), words)),
              (Bytes{0x01, 0x14, 0x00, 0x00, 0xA0, 0x01, 0x00, 0xB4, 0x02, 0x00, 0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(McBuildBitWriteMessage(Device("M0"), nullptr, 1).data, nullptr);
    // A null core, as a failed build returns, gives a null frame, so the two calls can be chained.
    EXPECT_EQ(McPackCommand(McBuffer{nullptr, 0}, 0, 0).data, nullptr);
}

// X, W and B numbers are read as hexadecimal, D and L as decimal, so W10 is 16 but D10 is 10. The
// number must fit the three-byte field, which makes 16777215 the last one allowed. Signs, blanks,
// a 0x prefix and zero points are refused.
TEST(McFrame, DeviceNamesFollowTheirRadix) {
    struct Case {
        const char* text;
        int points;
        bool ok;
        std::uint8_t code;
        int number;
    } cases[] = {
        {"X1F", 1, true, 0x9C, 0x1F},
        {"x1f", 1, true, 0x9C, 0x1F},
        {"W10", 1, true, 0xB4, 0x10},
        {"D10", 1, true, 0xA8, 10},
        {"B7FF", 1, true, 0xA0, 0x7FF},
        {"L9", 1, true, 0x92, 9},
        {"D16777215", 1, true, 0xA8, 0xFFFFFF},
        {"X1G", 1, false, 0, 0},
        {"D1A", 1, false, 0, 0},
        {"D", 1, false, 0, 0},
        {"R0", 1, false, 0, 0},
        {"D-1", 1, false, 0, 0},
        {"D 1", 1, false, 0, 0},
        {"X0x1F", 1, false, 0, 0},
        {"D16777216", 1, false, 0, 0},
        {"D0", 0, false, 0, 0},
        {"", 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        McDevice device;
        ASSERT_EQ(McParseDeviceName(c.text, c.points, &device), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(device.code, c.code) << c.text;
        EXPECT_EQ(device.number, c.number) << c.text;
    }
    EXPECT_FALSE(McParseDeviceName(nullptr, 1, nullptr));
}

TEST(McFrame, ResponsesAreCheckedBeforeTheirDataIsTaken) {
    // The length 04 00 counts the two end code bytes and the two data bytes after it.
    Bytes answer = {0xD0, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x39, 0x30};
    McBuffer data{nullptr, 0};
    ASSERT_EQ(McParseResponse({answer.data(), static_cast<int>(answer.size())}, &data), 0);
    EXPECT_EQ(Take(data), (Bytes{0x39, 0x30}));

    Bytes end_code = answer;
    end_code[9] = 0x50;
    // Take has freed the old pointer; without this reset the null check below would see the stale
    // address.
    data = {nullptr, 0};
    EXPECT_EQ(McParseResponse({end_code.data(), static_cast<int>(end_code.size())}, &data), 1);
    EXPECT_EQ(data.data, nullptr);
    // A length field far beyond the bytes at hand must not be read from.
    Bytes overlong = answer;
    overlong[7] = 0xFF;
    EXPECT_EQ(McParseResponse({overlong.data(), static_cast<int>(overlong.size())}, &data), 1);
    EXPECT_EQ(data.data, nullptr);
    Bytes tiny = answer;
    // A length of 1 can't even hold the two-byte end code, so the answer is refused.
    tiny[7] = 0x01;
    EXPECT_EQ(McParseResponse({tiny.data(), static_cast<int>(tiny.size())}, &data), 1);
    EXPECT_EQ(McParseResponse({answer.data(), 5}, &data), 1);
    EXPECT_EQ(McParseResponse({nullptr, 0}, &data), 3);
}

TEST(McFrame, FakeServerAcceptsOurFramesAndAnswersThem) {
    FakePlcServer server("mc/mc3e_server.py", "normal");
    ASSERT_NE(server.port(), 0);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Limits each recv to five seconds, so a silent server fails the test instead of hanging it.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // answer_size must be exact, as MSG_WAITALL waits for that many bytes: 11 before the data,
    // plus the data. An error from recv is clamped to 0 and gives an empty answer, which
    // McParseResponse refuses.
    auto exchange = [fd](const Bytes& frame, std::size_t answer_size) {
        send(fd, frame.data(), frame.size(), 0);
        Bytes answer(answer_size);
        answer.resize(
            static_cast<std::size_t>(std::max<ssize_t>(0, recv(fd, answer.data(), answer_size, MSG_WAITALL))));
        return answer;
    };

    Bytes answer = exchange(ReadFrame("D100", 2, false), 15);
    McBuffer data{nullptr, 0};
    ASSERT_EQ(McParseResponse({answer.data(), static_cast<int>(answer.size())}, &data), 0);
    // The server holds 0x2000 plus the word number, sent low byte first: D100 is 0x2064, so 64 20.
    EXPECT_EQ(Take(data), (Bytes{0x64, 0x20, 0x65, 0x20}));

    const std::uint8_t bits[] = {1, 1, 0};
    McBuffer core = McBuildBitWriteMessage(Device("B10", 3), bits, 3);
    answer = exchange(Take(McPackCommand(core, 0, 0)), 11);
    std::free(core.data);
    // A write answer carries no data, so the output pointer may be null.
    EXPECT_EQ(McParseResponse({answer.data(), static_cast<int>(answer.size())}, nullptr), 0);
    answer = exchange(ReadFrame("B10", 3, true), 13);
    ASSERT_EQ(McParseResponse({answer.data(), static_cast<int>(answer.size())}, &data), 0);
    EXPECT_EQ(Take(data), (Bytes{0x11, 0x00}));
    close(fd);

    for (const std::string& line : server.Lines()) EXPECT_EQ(line.rfind("BAD", 0), std::string::npos) << line;
}

}  // namespace
