/*
 * Runs the serial port against pseudo-terminals, with the test playing the device. In the
 * parameterised tests a device thread usually collects the request and writes chosen bytes, while
 * the main thread runs Exchange and judges status, text and data. Those tests run once with a
 * blocking and once with a non-blocking port. Timing is part of the input: pauses below the
 * inter-byte gap must not split an answer, and silence beyond it ends an incomplete one. Tests of
 * line settings and hang-up use a terminal whose master end the test itself holds.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/modbus_factory.h"
#include "modbus/modbus_serial_port.h"
#include "modbus/modbus_serial_speed_posix.h"
#include "modbus/modbus_settings.h"
#include "modbus/peer_process.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"

namespace {

using namespace std::chrono_literals;

// Generous, so that a busy test machine never splits the peer's answer into two frames.
constexpr uint32_t kInterByteMs = 200;

// The device on the far end of a socat pseudo-terminal pair, played by the test; the library
// opens the pair's other end.
class SerialDevice {
public:
    // The body runs before the members are destroyed, so the descriptor is closed while the
    // terminal pair still exists.
    ~SerialDevice() {
        if (device_ >= 0) ::close(device_);
    }

    bool ready() const { return pty_.ready(); }
    std::string libraryEnd() const { return pty_.libraryEnd(); }

    // The device's end, raw.
    int device() {
        // The device is opened on the first call and the same descriptor is returned afterwards.
        // Raw mode turns off echo, line editing and the translation of CR and LF, which would
        // otherwise alter binary frames or send the request back to the library.
        if (device_ < 0) {
            device_ = ::open(pty_.peerEnd().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios line{};
            tcgetattr(device_, &line);
            cfmakeraw(&line);
            tcsetattr(device_, TCSANOW, &line);
        }
        return device_;
    }

    // Collects bytes until a gap of 100 ms.
    Bytes receiveRequest() {
        Bytes request;
        for (;;) {
            pollfd waiter{device(), POLLIN, 0};
            // The first byte may take 3 s, since the port has yet to open and write. After that,
            // 100 ms of silence marks the end of the request, so the device answers no sooner than
            // 100 ms after the last byte it received.
            if (poll(&waiter, 1, request.empty() ? 3000 : 100) <= 0) return request;
            uint8_t chunk[600];
            const ssize_t n = ::read(device(), chunk, sizeof chunk);
            if (n <= 0) return request;
            request.insert(request.end(), chunk, chunk + n);
        }
    }

    // A failed assertion leaves only this method; the calling device thread carries on with its
    // next step.
    void answer(const Bytes& bytes) { ASSERT_EQ(::write(device(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    PtyPair pty_;
    int device_ = -1;
};

// Each test gets its own fixture and so its own terminal pair, which keeps bytes left on the line
// by one test out of the next.
class SerialPortTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ready()) << "socat made no pseudo-terminal pair";
        // Opening the device here makes the line raw before the library writes to it. It also
        // means that device threads find the descriptor ready and do not set it from a second
        // thread.
        device_.device();
    }
    bool blocking() const { return GetParam(); }
    std::unique_ptr<ModbusPort> makePort(int type, uint32_t timeout = 1000) {
        // libraryEnd returns a temporary string. The local copy keeps the characters behind
        // c_str() valid while the factory reads the settings.
        const std::string path = device_.libraryEnd();
        const ModbusSerialSettings settings{path.c_str(),
                                            9600,
                                            8,
                                            ModbusParity::NoParity,
                                            ModbusStopBits::OneStop,
                                            ModbusFlowControl::NoFlowControl,
                                            timeout,
                                            kInterByteMs};
        return std::unique_ptr<ModbusPort>(ModbusMakePort(type, &settings, blocking()));
    }

    SerialDevice device_;
};

// The generator turns the flag into a readable suffix, so a failing test's name tells which mode
// failed.
INSTANTIATE_TEST_SUITE_P(Modes, SerialPortTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Blocking" : "NonBlocking";
});

TEST_P(SerialPortTest, RtuAnswerWithAShortPauseInsideIsOneFrame) {
    Bytes seen;
    std::thread device([&] {
        seen = device_.receiveRequest();
        const Bytes reply = RtuFrame(1, 3, {0x04, 0x00, 0x0A, 0x00, 0x0B});
        // The first piece is unit, function and byte count. The 10 ms pause after it is far below
        // the 200 ms gap, so the reader has to keep waiting for the other six bytes.
        device_.answer(Bytes(reply.begin(), reply.begin() + 3));
        std::this_thread::sleep_for(10ms);
        device_.answer(Bytes(reply.begin() + 3, reply.end()));
    });
    auto port = makePort(ModbusPortType::Rtu);
    const Answer answer = Exchange(*port, 1, 3, kRequest);
    // The join comes before the assertions for two reasons: seen is written by the device thread,
    // and a failed ASSERT would leave the function with a joinable thread, whose destructor ends
    // the process.
    device.join();
    ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(answer.data, (Bytes{0x04, 0x00, 0x0A, 0x00, 0x0B}));
    EXPECT_EQ(seen, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

TEST_P(SerialPortTest, RtuAnswerWithAWrongCrcIsRefused) {
    std::thread device([&] {
        device_.receiveRequest();
        Bytes reply = RtuFrame(1, 3, {0x02, 0x00, 0x0A});
        // Inverting the last byte spoils the high half of the CRC and leaves length and contents
        // whole, so the checksum is the only ground for refusal.
        reply.back() ^= 0xFF;
        device_.answer(reply);
    });
    auto port = makePort(ModbusPortType::Rtu);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadCrc);
    EXPECT_STREQ(port->lastErrorText(), "RTU. Wrong CRC");
    // A bad answer is no fault of the line, so the port stays open for the next request.
    EXPECT_TRUE(port->isOpen());
    device.join();
}

TEST_P(SerialPortTest, AsciiAnswerWithAWrongLrcIsRefused) {
    Bytes seen;
    std::thread device([&] {
        seen = device_.receiveRequest();
        // The bytes 01 03 02 12 34 add up to 4C, whose two's complement is B4. The reply says B5,
        // so only its checksum is wrong.
        const std::string reply = ":0103021234B5\r\n";
        device_.answer(Bytes(reply.begin(), reply.end()));
    });
    auto port = makePort(ModbusPortType::Asc);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadLrc);
    EXPECT_STREQ(port->lastErrorText(), "ASCII. Error LRC");
    device.join();
    // The request is checked with the same sum: 01 + 03 + 02 is 06, which gives the LRC FA.
    const std::string expected = ":010300000002FA\r\n";
    EXPECT_EQ(seen, Bytes(expected.begin(), expected.end()));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Function is the one expected in the answer, exception bit included. The cuts are ascending
// offsets into reply: 3 and 8 split a nine-byte RTU frame into pieces of 3, 5 and 1 bytes.
struct PiecesCase {
    const char* name;
    int type;
    uint8_t function;
    Bytes reply;
    std::vector<size_t> cuts;  // where the device pauses, shorter than the inter-byte gap
    Bytes data;
};

TEST_P(SerialPortTest, AnswerInPiecesIsReadWhole) {
    const Bytes registers{0x04, 0x00, 0x0A, 0x00, 0x0B};
    const PiecesCase cases[] = {
        {"RTU, cut after the byte count and inside the CRC",
         ModbusPortType::Rtu,
         3,
         RtuFrame(1, 3, registers),
         {3, 8},
         registers},
        {"RTU exception, cut before the code", ModbusPortType::Rtu, 0x83, RtuFrame(1, 0x83, {0x02}), {2}, {0x02}},
        // Nothing in an echo of query data tells its size: the gap ends it.
        {"RTU query data echo",
         ModbusPortType::Rtu,
         8,
         RtuFrame(1, 8, {0x00, 0x00, 0x01, 0x02}),
         {4},
         {0x00, 0x00, 0x01, 0x02}},
        {"ASCII, cut inside the data and between CR and LF",
         ModbusPortType::Asc,
         3,
         Text(":010304000A000BE3\r\n"),
         {7, 18},
         registers},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread device([&] {
            device_.receiveRequest();
            size_t from = 0;
            for (size_t cut : c.cuts) {
                // Each piece runs from the previous cut to this one, and the remainder after the
                // last cut is sent below the loop. The 30 ms pauses stay well under the 200 ms
                // gap.
                device_.answer(Bytes(c.reply.begin() + from, c.reply.begin() + cut));
                from = cut;
                std::this_thread::sleep_for(30ms);
            }
            device_.answer(Bytes(c.reply.begin() + from, c.reply.end()));
        });
        auto port = makePort(c.type);
        // The mask removes the exception bit, so the row that expects 0x83 sends an ordinary
        // request with function 3.
        const Answer answer = Exchange(*port, 1, c.function & 0x7F, kRequest);
        device.join();
        // An exception answer is also a good status at this level: the port only decodes it, and
        // the function and the code in data tell the caller what happened.
        ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(answer.function, c.function);
        EXPECT_EQ(answer.data, c.data);
    }
}

struct ShortCase {
    const char* name;
    int type;
    Bytes reply;
    ModbusStatus status;
    const char* text;
};

// Only the inter-byte gap can end an answer that never becomes whole, and the codec then
// refuses what came.
TEST_P(SerialPortTest, AnswerCutShortFailsAfterTheGap) {
    // The whole frame has nine bytes. Without its CRC seven remain, and the register bytes 00 0B
    // then sit where the checksum is expected, hence a CRC error and not a length error.
    const Bytes whole = RtuFrame(1, 3, {0x04, 0x00, 0x0A, 0x00, 0x0B});
    const ShortCase cases[] = {
        {"RTU, three bytes", ModbusPortType::Rtu, Bytes(whole.begin(), whole.begin() + 3), StatusBadNotCorrectRequest,
         "RTU. Not correct input. Input data length to small"},
        {"RTU, no CRC", ModbusPortType::Rtu, Bytes(whole.begin(), whole.end() - 2), StatusBadCrc, "RTU. Wrong CRC"},
        {"ASCII, no line end", ModbusPortType::Asc, Text(":010304000A000BE3"), StatusBadAscMissCrLf,
         "ASCII. Missed CR-LF ending symbols"},
        {"ASCII, line feed without CR", ModbusPortType::Asc, Text(":010304000A000BE3\n"), StatusBadAscMissCrLf,
         "ASCII. Missed CR-LF ending symbols"},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread device([&] {
            device_.receiveRequest();
            // The device sends nothing more but keeps its end open, so the reader sees silence and
            // not a hang-up.
            device_.answer(c.reply);
        });
        auto port = makePort(c.type);
        EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, c.status);
        EXPECT_STREQ(port->lastErrorText(), c.text);
        device.join();
    }
}

// The status and function describe the first answer only; the second exchange must be good in
// every row and carry the registers 0C and 0D.
struct TrailingCase {
    const char* name;
    int type;
    Bytes reply;
    Bytes trailing;  // sent within the inter-byte gap after the reply
    Bytes next;      // the answer to the following request
    ModbusStatus status;
    uint8_t function;
};

// An answer ends with its last byte: what follows within the gap is neither taken into it nor
// taken for the answer to the next request.
TEST_P(SerialPortTest, BytesAfterAWholeAnswerNeverPassAsTheNextOne) {
    const Bytes first{0x04, 0x00, 0x0A, 0x00, 0x0B};
    const Bytes second{0x04, 0x00, 0x0C, 0x00, 0x0D};
    const TrailingCase cases[] = {
        {"RTU register read", ModbusPortType::Rtu, RtuFrame(1, 3, first),
         RtuFrame(1, 3, {0x04, 0xDE, 0xAD, 0xBE, 0xEF}), RtuFrame(1, 3, second), StatusGood, 3},
        {"RTU exception",
         ModbusPortType::Rtu,
         RtuFrame(1, 0x83, {0x02}),
         {0x55, 0xAA},
         RtuFrame(1, 3, second),
         StatusGood,
         0x83},
        {"ASCII register read", ModbusPortType::Asc, Text(":010304000A000BE3\r\n"), Text(":0183027A\r\n"),
         Text(":010304000C000DDF\r\n"), StatusGood, 3},
    };
    for (const TrailingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread device([&] {
            device_.receiveRequest();
            device_.answer(c.reply);
            // The 50 ms pause is shorter than the 200 ms gap, so a reader that waited for silence
            // after a whole answer would take the trailing bytes into it. In the first row these
            // are a valid frame for the same unit and function, which the next read could mistake
            // for its own answer.
            std::this_thread::sleep_for(50ms);
            device_.answer(c.trailing);
            device_.receiveRequest();
            device_.answer(c.next);
        });
        auto port = makePort(c.type);
        const Answer answer = Exchange(*port, 1, 3, kRequest);
        // The text is copied now because the second exchange runs on the same port and may replace
        // it.
        const std::string firstText = port->lastErrorText();
        std::this_thread::sleep_for(150ms);  // the trailing bytes are in by now
        const Answer next = Exchange(*port, 1, 3, kRequest);
        device.join();
        EXPECT_EQ(answer.status, c.status) << firstText;
        EXPECT_EQ(answer.function, c.function);
        EXPECT_EQ(next.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(next.data, second);
    }
}

// A master on a noisy line looks, within its time-out, for the frame that starts with its unit
// and ends with a good CRC: noise before the answer, at once or a while before it, costs nothing.
TEST_P(SerialPortTest, RtuAnswerIsFoundBehindNoiseOnTheLine) {
    const Bytes registers{0x04, 0x00, 0x0A, 0x00, 0x0B};
    const Bytes answer = RtuFrame(1, 3, registers);
    struct NoiseCase {
        const char* name;
        Bytes noise;
        std::chrono::milliseconds pause;  // between the noise and the answer
    };
    // This noise looks like the awaited answer in unit, function and length, and fails only at its
    // last byte. The search has to go on behind it and find the real frame from the tenth byte.
    Bytes brokenFromUnit = RtuFrame(1, 3, {0x04, 0xDE, 0xAD, 0xBE, 0xEF});
    brokenFromUnit.back() ^= 0xFF;
    const NoiseCase cases[] = {
        {"a stray byte with the answer", {0x5A}, 0ms},
        {"a stray byte longer before it than the gap", {0x5A}, 400ms},
        {"garbage", {0xFF, 0x00, 0x13, 0x37, 0x02}, 0ms},
        {"a byte like the unit", {0x01}, 0ms},
        {"a frame from the unit with a bad CRC", brokenFromUnit, 0ms},
    };
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread device([&] {
            device_.receiveRequest();
            device_.answer(c.noise);
            // A pause of 400 ms exceeds the 200 ms gap, so the stray byte has ended as a piece of
            // its own before the answer starts. The port's 2000 ms time-out still leaves room for
            // both.
            std::this_thread::sleep_for(c.pause);
            device_.answer(answer);
        });
        auto port = makePort(ModbusPortType::Rtu, 2000);
        const Answer got = Exchange(*port, 1, 3, kRequest);
        device.join();
        // The device thread is already joined, so a failed assertion may leave the loop here.
        ASSERT_EQ(got.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(got.data, registers);
    }
}

// An ASCII answer begins at its colon: noise ahead of it, with or without a line end of its own,
// costs nothing.
TEST_P(SerialPortTest, AsciiAnswerIsFoundBehindNoiseOnTheLine) {
    const Bytes answer = Text(":010304000A000BE3\r\n");
    // The third noise starts with a colon of its own and breaks off, so the reader must begin
    // again at the second colon and not hold on to the first.
    const Bytes noises[] = {{0x5A}, Text("\r\nERR\r\n"), Text(":01\x07"), {0x00, 0xFF}};
    for (const Bytes& noise : noises) {
        // The four noises have 1, 7, 4 and 2 bytes, so the size alone identifies the row in a
        // failure message.
        SCOPED_TRACE(noise.size());
        std::thread device([&] {
            device_.receiveRequest();
            Bytes line = noise;
            line.insert(line.end(), answer.begin(), answer.end());
            device_.answer(line);
        });
        auto port = makePort(ModbusPortType::Asc, 2000);
        const Answer got = Exchange(*port, 1, 3, kRequest);
        device.join();
        ASSERT_EQ(got.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(got.data, (Bytes{0x04, 0x00, 0x0A, 0x00, 0x0B}));
    }
}

TEST_P(SerialPortTest, BareNameIsADeviceAndANameWithASlashIsAPath) {
    auto port = makePort(ModbusPortType::Rtu);
    auto& serial = static_cast<ModbusSerialPort&>(*port);
    // A name without a slash is looked up among the devices, so ptmx opens although the current
    // directory holds no such file.
    serial.setPortName("ptmx");
    EXPECT_EQ(port->open(), StatusGood) << port->lastErrorText();
    port->close();

    const std::filesystem::path library(device_.libraryEnd());
    const std::filesystem::path before = std::filesystem::current_path();
    // The current directory belongs to the whole process. It is changed just for this one open and
    // put back before the result is judged, so that later tests are not affected.
    std::filesystem::current_path(library.parent_path());
    serial.setPortName(("./" + library.filename().string()).c_str());
    const ModbusStatus relative = port->open();
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, StatusGood) << port->lastErrorText();
}

TEST_P(SerialPortTest, NoAnswerIsATimeout) {
    auto port = makePort(ModbusPortType::Rtu, 200);
    // No device thread runs here, so the request stays unread and the 200 ms time-out decides. The
    // text names the port, and the port stays open because silence does not break the line.
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadSerialReadTimeout);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "Error while reading '" + device_.libraryEnd() + "' serial port. Timeout");
    EXPECT_TRUE(port->isOpen());
}

// Status and text carry the system's own reason, error code 2, and the port must not count as open
// after the failure.
TEST_P(SerialPortTest, MissingDeviceCannotBeOpened) {
    const ModbusSerialSettings settings{"/nonexistent/ttyMB0", 9600, 8, 0, 0, 0, 200, 50};
    std::unique_ptr<ModbusPort> port(ModbusMakePort(ModbusPortType::Rtu, &settings, blocking()));
    EXPECT_EQ(port->open(), StatusBadSerialOpen);
    EXPECT_STREQ(port->lastErrorText(),
                 "Failed to open '/nonexistent/ttyMB0' serial port. Error code: 2. No such file or directory");
    EXPECT_FALSE(port->isOpen());
}

TEST_P(SerialPortTest, LineFormatTheDeviceCannotTakeFailsTheOpen) {
    // A pseudo-terminal keeps neither parity nor fewer than 8 data bits; no line has rate 0.
    const std::function<void(ModbusSerialPort&)> formats[] = {
        [](ModbusSerialPort& serial) { serial.setParity(ModbusParity::EvenParity); },
        [](ModbusSerialPort& serial) { serial.setDataBits(7); },
        [](ModbusSerialPort& serial) { serial.setBaudRate(0); },
    };
    // Each format gets a fresh port, so one refused setting cannot hide behind another.
    for (const auto& applyFormat : formats) {
        auto port = makePort(ModbusPortType::Rtu);
        applyFormat(static_cast<ModbusSerialPort&>(*port));
        EXPECT_EQ(port->open(), StatusBadSerialOpen);
        EXPECT_EQ(std::string(port->lastErrorText()), "Failed to set state of '" + device_.libraryEnd() +
                                                          "' serial port. Error code: 22. Invalid argument");
        EXPECT_FALSE(port->isOpen());
        // A read on a port whose open failed has no device to use. It must return an error at once
        // and replace the text of the open.
        EXPECT_EQ(port->read(), StatusBadSerialRead);
        EXPECT_STREQ(port->lastErrorText(), "Internal error");
    }
}

TEST_P(SerialPortTest, OpenTwiceKeepsTheDeviceAndAChangedSettingReopensIt) {
    auto port = makePort(ModbusPortType::Rtu);
    ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
    const ModbusHandle first = port->handle();
    ASSERT_EQ(port->open(), StatusGood);
    EXPECT_EQ(port->handle(), first);
    // The new rate marks the port changed, so the next open applies it and clears the mark. The
    // handle is not compared again, since the system may give a reopened device the same number;
    // the speed read from the line is the proof.
    static_cast<ModbusSerialPort&>(*port).setBaudRate(19200);
    ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
    EXPECT_FALSE(port->isChanged());
    termios line{};
    ASSERT_EQ(tcgetattr(static_cast<int>(port->handle()), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
}

// A pseudo-terminal of the test's own: the library opens its slave end, the test holds the
// master and can hang the line up.
class PseudoTerminal {
public:
    // The slave can be opened only after grantpt and unlockpt have succeeded. If any step fails
    // the path stays empty, which is what the tests check before they go on. The name from ptsname
    // lies in a shared buffer and is copied into the string.
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slavePath_ = ptsname(master_);
    }
    ~PseudoTerminal() { hangUp(); }

    const std::string& slavePath() const { return slavePath_; }
    // Setting master_ to -1 lets the destructor call this again after a test has hung up, without
    // closing a descriptor number that may by then belong to something else.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_;
    std::string slavePath_;
};

// The first three numbers go into the settings, and the three flags are what must then be read
// back from the line.
struct LineCase {
    const char* name;
    int32_t baudRate;
    int32_t stopBits;
    int32_t flowControl;
    bool twoStopBits;
    bool rtsCts;
    bool xonXoff;
};

TEST(SerialLineSettings, EachSettingReachesTheLine) {
    const LineCase cases[] = {
        {"defaults", 9600, ModbusStopBits::OneStop, ModbusFlowControl::NoFlowControl, false, false, false},
        {"one and a half stop bits become two", 19200, ModbusStopBits::OneAndHalfStop, 0, true, false, false},
        {"two stop bits, hardware flow", 115200, ModbusStopBits::TwoStop, ModbusFlowControl::HardwareControl, true,
         true, false},
        {"unknown stop bits give one, software flow", 9600, 7, ModbusFlowControl::SoftwareControl, false, false, true},
        {"unknown flow control gives none", 9600, 0, 9, false, false, false},
        {"rate without a constant is set as given", 14400, 0, 0, false, false, false},
        {"high rate without a constant", 250000, 0, 0, false, false, false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        ASSERT_FALSE(terminal.slavePath().empty());
        // What an earlier user left on the line must not survive the open.
        const int earlier = ::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(earlier, 0);
        termios line{};
        tcgetattr(earlier, &line);
        // Line settings belong to the terminal and not to one descriptor, so the port meets these
        // flags when it opens the same path. Rows that expect false prove that the open clears
        // them and does not merely add its own. The earlier descriptor stays open until the checks
        // are done.
        line.c_cflag |= CRTSCTS | CSTOPB;
        line.c_iflag |= IXON | IXOFF;
        tcsetattr(earlier, TCSANOW, &line);

        const ModbusSerialSettings settings{
            terminal.slavePath().c_str(), c.baudRate, 8, ModbusParity::NoParity, c.stopBits, c.flowControl, 200, 50};
        std::unique_ptr<ModbusPort> port(ModbusMakePort(ModbusPortType::Rtu, &settings, true));
        ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
        const int fd = static_cast<int>(port->handle());
        ASSERT_EQ(tcgetattr(fd, &line), 0);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.rtsCts);
        EXPECT_EQ((line.c_iflag & IXON) != 0, c.xonXoff);
        EXPECT_EQ((line.c_iflag & IXOFF) != 0, c.xonXoff);
        // Rates such as 14400 and 250000 have no speed constant to compare with, so the rate is
        // read back as a plain number.
        EXPECT_EQ(ModbusLineOutputSpeed(fd), static_cast<uint32_t>(c.baudRate));
        ::close(earlier);
    }
}

TEST_P(SerialPortTest, WriteToAHungUpLineFailsWithTheSystemsText) {
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.slavePath().empty());
    const ModbusSerialSettings settings{terminal.slavePath().c_str(), 9600, 8, 0, 0, 0, 200, 50};
    std::unique_ptr<ModbusPort> port(ModbusMakePort(ModbusPortType::Rtu, &settings, blocking()));
    ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
    terminal.hangUp();
    // writeBuffer only prepares the frame and succeeds although the line is gone; the failure
    // appears in write, which reaches the device.
    ASSERT_EQ(port->writeBuffer(1, 3, kRequest.data(), static_cast<uint16_t>(kRequest.size())), StatusGood);
    EXPECT_EQ(port->write(), StatusBadSerialWrite);
    // The non-blocking port adds the name of the call to its text, so the expected message depends
    // on the mode. Error code 5 is the system's answer to a write on a terminal whose master is
    // closed.
    const std::string call = blocking() ? "" : " (WriteFile)";
    EXPECT_EQ(std::string(port->lastErrorText()), "Error while writing '" + terminal.slavePath() + "' serial port" +
                                                      call + ". Error code: 5. Input/output error");
    EXPECT_TRUE(port->isOpen()) << "a failed write leaves the device open";
}

}  // namespace
