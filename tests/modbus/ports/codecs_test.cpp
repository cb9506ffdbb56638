/*
 * Checks the checksums, the hex conversion and the framing of the port classes on bytes in memory,
 * without opening a connection. Encoding tests call writeBuffer and compare the finished frame.
 * Decoding tests go through Decode, which loads a frame with setWriteData and has readBuffer take
 * it apart. A port keeps its last error text until the next failure, so each text is checked right
 * after the call that set it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modbus/modbus_codecs.h"
#include "modbus/modbus_serial_port.h"
#include "modbus/modbus_status.h"
#include "modbus/modbus_tcp_port.h"
#include "modbus/modbus_udp_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Copies the bytes, so the result stays valid when the port writes its next frame.
Bytes WrittenFrame(const ModbusPort& port) {
    return Bytes(port.writeBufferData(), port.writeBufferData() + port.writeBufferLength());
}

TEST(ModbusCodecs, Crc16MatchesPublishedFrames) {
    struct Case {
        Bytes message;
        uint16_t crc;
    };
    // The CRC is compared as a number, while the wire carries its low byte first. An empty message
    // returns the starting value 0xFFFF.
    const std::vector<Case> cases = {
        {FromText("123456789"), 0x4B37},                 // the CRC-16/MODBUS check value
        {{0x02, 0x07}, 0x1241},                          // read exception status, sent as 02 07 41 12
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},  // sent as ... 76 87
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},  // sent as ... C5 CD
        {{}, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModbusCrc16(c.message.data(), static_cast<uint32_t>(c.message.size())), c.crc);
}

TEST(ModbusCodecs, LrcMatchesPublishedFrames) {
    // The LRC is the two's complement of the byte sum: the bytes add up to 0x82, and 0x100 - 0x82
    // is 0x7E.
    const Bytes example{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03};  // ":1103006B00037E"
    EXPECT_EQ(ModbusLrc(example.data(), 6), 0x7E);
    const Bytes read10{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(ModbusLrc(read10.data(), 6), 0xF2);
    // With length 0 the pointer is not read, so null is allowed.
    EXPECT_EQ(ModbusLrc(nullptr, 0), 0);
}

TEST(ModbusCodecs, HexAsciiBothWays) {
    const uint8_t bytes[] = {0x01, 0xAB};
    char ascii[4];
    // The result counts characters, two per byte. The array has no room for a terminator, so the
    // string below is built with an explicit length.
    EXPECT_EQ(ModbusBytesToAscii(bytes, ascii, 2), 4u);
    EXPECT_EQ(std::string(ascii, 4), "01AB");

    uint8_t decoded[2] = {0xEE, 0xEE};
    EXPECT_EQ(ModbusAsciiToBytes("01AB", decoded, 4), 2);
    EXPECT_EQ(decoded[0], 0x01);
    EXPECT_EQ(decoded[1], 0xAB);
    // An odd last digit becomes the high half of its byte: "A" gives 0xA0 and still counts as a
    // byte.
    EXPECT_EQ(ModbusAsciiToBytes("01A", decoded, 3), 2);
    EXPECT_EQ(decoded[1], 0xA0);
    // Only upper-case digits are accepted; one bad character makes the whole result 0.
    EXPECT_EQ(ModbusAsciiToBytes("01ab", decoded, 4), 0);
    EXPECT_EQ(ModbusAsciiToBytes("0G", decoded, 2), 0);
}

TEST(ModbusFrames, RtuAndAsciiEncodeTheSameRequest) {
    const uint8_t data[] = {0x00, 0x00, 0x00, 0x01};
    ModbusRtuPort rtu(true);
    ASSERT_EQ(rtu.writeBuffer(1, 3, data, 4), StatusGood);
    // The last two bytes are the CRC 0x0A84, low byte first.
    EXPECT_EQ(WrittenFrame(rtu), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));

    ModbusAscPort asc(true);
    ASSERT_EQ(asc.writeBuffer(1, 3, data, 4), StatusGood);
    // The same six bytes as hex digits; their sum is 5, so the LRC is 0xFB.
    EXPECT_EQ(WrittenFrame(asc), FromText(":010300000001FB\r\n"));
}

TEST(ModbusFrames, RequestsAbove260DataBytesAreRefused) {
    // One buffer serves both sides of the limit: its first 260 bytes are accepted, all 261
    // refused.
    const Bytes data(261, 0x5A);
    ModbusRtuPort rtu(true);
    ModbusAscPort asc(true);
    ModbusTcpPort tcp(true);
    struct Case {
        ModbusPort* port;
        const char* text;
        uint16_t fullLength;
    };
    for (const Case& c :
         {Case{&rtu, "RTU. Write-buffer overflow", 264}, Case{&asc, "ASCII. Write-buffer overflow", 529},
          Case{&tcp, "NET. Write-buffer overflow", 268}}) {
        ASSERT_EQ(c.port->writeBuffer(1, 16, data.data(), 260), StatusGood);
        // Around the 260 data bytes, RTU adds unit, function and two CRC bytes (264). ASCII
        // doubles unit, function, data and LRC to 526 characters and adds the colon and CR-LF
        // (529). TCP adds a six-byte prefix, unit and function (268).
        EXPECT_EQ(c.port->writeBufferLength(), c.fullLength);
        EXPECT_EQ(c.port->writeBuffer(1, 16, data.data(), 261), StatusBadWriteBufferOverflow);
        EXPECT_STREQ(c.port->lastErrorText(), c.text);
    }
}

// Puts a received frame into the port's buffer and decodes it.
struct Decoded {
    ModbusStatus status;
    uint8_t unit = 0;
    uint8_t function = 0;
    Bytes data;
};

Decoded Decode(ModbusPort& port, const Bytes& frame, uint16_t room = 256) {
    EXPECT_EQ(port.setWriteData(frame.data(), static_cast<uint16_t>(frame.size())), StatusGood);
    Decoded result;
    // Exactly as large as the room reported to the port, so the limit under test is the real size
    // of the buffer.
    Bytes data(room);
    uint16_t length = 0;
    result.status = port.readBuffer(&result.unit, &result.function, data.data(), room, &length);
    // After a failure the data stays empty, and only status, unit and function are of use.
    if (result.status == StatusGood) result.data.assign(data.begin(), data.begin() + length);
    return result;
}

TEST(ModbusFrames, RtuAnswerChecks) {
    ModbusRtuPort port(true);
    const Bytes good{0x01, 0x03, 0x02, 0x12, 0x34};
    Bytes frame = good;
    const uint16_t crc = ModbusCrc16(frame.data(), 5);
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);

    const Decoded ok = Decode(port, frame);
    ASSERT_EQ(ok.status, StatusGood);
    EXPECT_EQ(ok.unit, 1);
    EXPECT_EQ(ok.function, 3);
    EXPECT_EQ(ok.data, (Bytes{0x02, 0x12, 0x34}));

    // Three bytes cannot hold unit, function and a two-byte CRC.
    EXPECT_EQ(Decode(port, {0x01, 0x03, 0x00}).status, StatusBadNotCorrectRequest);
    EXPECT_STREQ(port.lastErrorText(), "RTU. Not correct input. Input data length to small");

    Bytes corrupted = frame;
    // Turns data byte 0x12 into 0x13 and leaves the CRC as it was.
    corrupted[3] ^= 0x01;
    EXPECT_EQ(Decode(port, corrupted).status, StatusBadCrc);
    EXPECT_STREQ(port.lastErrorText(), "RTU. Wrong CRC");

    // There are three data bytes for a room of two. Unit and function are still reported, so the
    // caller can tell which answer was refused.
    const Decoded tooLong = Decode(port, frame, 2);
    EXPECT_EQ(tooLong.status, StatusBadReadBufferOverflow);
    EXPECT_EQ(tooLong.unit, 1);
    EXPECT_EQ(tooLong.function, 3);
    EXPECT_STREQ(port.lastErrorText(), "RTU. Read-buffer overflow");

    // A later success leaves the last failure's text in place.
    EXPECT_EQ(Decode(port, frame).status, StatusGood);
    EXPECT_STREQ(port.lastErrorText(), "RTU. Read-buffer overflow");
}

TEST(ModbusFrames, AsciiAnswerChecks) {
    ModbusAscPort port(true);
    const Decoded ok = Decode(port, FromText(":0103021234B4\r\n"));
    ASSERT_EQ(ok.status, StatusGood) << port.lastErrorText();
    EXPECT_EQ(ok.data, (Bytes{0x02, 0x12, 0x34}));

    struct Case {
        std::string frame;
        ModbusStatus status;
        const char* text;
    };
    // Each frame breaks one rule. The first has a correct LRC but only 8 characters, one fewer
    // than colon, unit, function, LRC and CR-LF need. The one with "b4" fails on its lower-case
    // digit before the checksum is compared.
    const std::vector<Case> cases = {
        {":0103FC\n", StatusBadNotCorrectRequest, "ASCII. Not correct response. Responsed data length is too small"},
        {"X0103021234B4\r\n", StatusBadAscMissColon, "ASCII. Missed colon ':' symbol"},
        {":0103021234B4\n\n", StatusBadAscMissCrLf, "ASCII. Missed CR-LF ending symbols"},
        {":0103021234b4\r\n", StatusBadAscChar, "ASCII. Bad ASCII symbol"},
        {":0103021234B5\r\n", StatusBadLrc, "ASCII. Error LRC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(port, FromText(c.frame)).status, c.status) << c.frame;
        EXPECT_STREQ(port.lastErrorText(), c.text);
    }
    EXPECT_EQ(Decode(port, FromText(":0103021234B4\r\n"), 2).status, StatusBadReadBufferOverflow);
}

TEST(ModbusFrames, MbapTransactionIdsCountAndRepeat) {
    ModbusTcpPort port(true);
    const uint8_t data[] = {0x00, 0x00, 0x00, 0x01};
    // Writes a request and returns the identifier from its first two bytes, high byte first.
    auto nextId = [&] {
        port.writeBuffer(1, 3, data, 4);
        return (port.writeBufferData()[0] << 8) | port.writeBufferData()[1];
    };
    EXPECT_EQ(nextId(), 1);
    EXPECT_EQ(nextId(), 2);
    // Holds for one request only: the next frame repeats 2, and the one after it goes on with 3.
    port.setRepeatLastRequest(true);
    EXPECT_EQ(nextId(), 2);
    EXPECT_EQ(nextId(), 3);
    // Runs through the rest of the 16-bit range, so that the next identifier wraps to 0.
    while (nextId() != 65535) {
    }
    EXPECT_EQ(nextId(), 0);
    EXPECT_EQ(WrittenFrame(port), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));

    // Ports that carry RTU or ASCII frames have no identifier to repeat.
    ModbusRtuOverUdpPort rtu(true);
    rtu.setRepeatLastRequest(true);
    rtu.writeBuffer(1, 3, data, 4);
    // Unit, function, four data bytes and the CRC, with no prefix.
    EXPECT_EQ(rtu.writeBufferLength(), 8);
}

TEST(ModbusFrames, MbapAnswerChecks) {
    ModbusUdpPort port(true);
    const uint8_t request[] = {0x00, 0x00, 0x00, 0x02};
    // An answer must carry the identifier of the last request, so one has to be written before
    // decoding.
    port.writeBuffer(1, 3, request, 4);  // transaction 1
    const Bytes good = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B};
    const Decoded ok = Decode(port, good);
    ASSERT_EQ(ok.status, StatusGood);
    EXPECT_EQ(ok.data, (Bytes{0x04, 0x00, 0x0A, 0x00, 0x0B}));

    struct Case {
        Bytes frame;
        const char* text;
    };
    // In order: no function byte, a protocol identifier other than 0, a length of 9 where 3 bytes
    // follow, and transaction 2 where 1 was sent. Decode writes no request, so 1 stays the
    // expected identifier throughout.
    const std::vector<Case> cases = {
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, "NET. Not correct response. Responsed data length to small"},
        {{0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x03, 0x00}, "NET. Not correct read-buffer's TCP-prefix"},
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x01, 0x03, 0x00},
         "NET. Not correct read-buffer's TCP-prefix. Size defined in TCP-prefix is not equal to actual response-size"},
        {{0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00},
         "NET. Not correct response. Requested transaction id is not equal to responded"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(port, c.frame).status, StatusBadNotCorrectResponse) << c.text;
        EXPECT_STREQ(port.lastErrorText(), c.text);
    }

    // An answer longer than the caller's room is refused, never cut.
    EXPECT_EQ(Decode(port, good, 4).status, StatusBadReadBufferOverflow);
    EXPECT_STREQ(port.lastErrorText(), "NET. Read-buffer overflow");
}

TEST(ModbusFrames, RawBufferAccessChecksRoom) {
    ModbusRtuPort port(true);
    const Bytes tooMuch(265, 0);
    // One byte more than the 264 of the longest RTU frame.
    EXPECT_EQ(port.setWriteData(tooMuch.data(), 265), StatusBadWriteBufferOverflow);
    // Raw access reports without the "RTU." prefix that writeBuffer and readBuffer put before
    // their texts.
    EXPECT_STREQ(port.lastErrorText(), "Write-buffer overflow");
    const Bytes some{1, 2, 3};
    ASSERT_EQ(port.setWriteData(some.data(), 3), StatusGood);
    uint8_t out[3];
    uint16_t length = 0;
    EXPECT_EQ(port.getReadData(out, 2, &length), StatusBadReadBufferOverflow);
    EXPECT_STREQ(port.lastErrorText(), "Read-buffer overflow");
    // The refused read took nothing away, so all three bytes are still there.
    ASSERT_EQ(port.getReadData(out, 3, &length), StatusGood);
    EXPECT_EQ(Bytes(out, out + length), some);
}

}  // namespace
