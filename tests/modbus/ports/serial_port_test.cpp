#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/modbus_factory.h"
#include "modbus/modbus_serial_port.h"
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
  ~SerialDevice()
  {
    if (device_ >= 0)
      ::close(device_);
  }

  bool ready() const { return pty_.ready(); }
  std::string libraryEnd() const { return pty_.libraryEnd(); }

  // The device's end, raw.
  int device()
  {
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
  Bytes receiveRequest()
  {
    Bytes request;
    for (;;) {
      pollfd waiter{device(), POLLIN, 0};
      if (poll(&waiter, 1, request.empty() ? 3000 : 100) <= 0)
        return request;
      uint8_t chunk[600];
      const ssize_t n = ::read(device(), chunk, sizeof chunk);
      if (n <= 0)
        return request;
      request.insert(request.end(), chunk, chunk + n);
    }
  }

  void answer(const Bytes& bytes) { ASSERT_EQ(::write(device(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
  PtyPair pty_;
  int device_ = -1;
};

class SerialPortTest : public testing::TestWithParam<bool> {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(device_.ready()) << "socat made no pseudo-terminal pair";
    device_.device();
  }
  bool blocking() const { return GetParam(); }
  std::unique_ptr<ModbusPort> makePort(int type, uint32_t timeout = 1000)
  {
    const std::string path = device_.libraryEnd();
    const ModbusSerialSettings settings{path.c_str(), 9600, 8, ModbusParity::NoParity,
                                        ModbusStopBits::OneStop, ModbusFlowControl::NoFlowControl, timeout, kInterByteMs};
    return std::unique_ptr<ModbusPort>(ModbusMakePort(type, &settings, blocking()));
  }

  SerialDevice device_;
};

INSTANTIATE_TEST_SUITE_P(Modes, SerialPortTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Blocking" : "NonBlocking"; });

const Bytes kRequest{0x00, 0x00, 0x00, 0x02};

TEST_P(SerialPortTest, RtuAnswerWithAShortPauseInsideIsOneFrame)
{
  Bytes seen;
  std::thread device([&] {
    seen = device_.receiveRequest();
    const Bytes reply = RtuFrame(1, 3, {0x04, 0x00, 0x0A, 0x00, 0x0B});
    device_.answer(Bytes(reply.begin(), reply.begin() + 3));
    std::this_thread::sleep_for(10ms);
    device_.answer(Bytes(reply.begin() + 3, reply.end()));
  });
  auto port = makePort(ModbusPortType::Rtu);
  const Answer answer = Exchange(*port, 1, 3, kRequest);
  device.join();
  ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
  EXPECT_EQ(answer.data, (Bytes{0x04, 0x00, 0x0A, 0x00, 0x0B}));
  EXPECT_EQ(seen, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

TEST_P(SerialPortTest, RtuAnswerWithAWrongCrcIsRefused)
{
  std::thread device([&] {
    device_.receiveRequest();
    Bytes reply = RtuFrame(1, 3, {0x02, 0x00, 0x0A});
    reply.back() ^= 0xFF;
    device_.answer(reply);
  });
  auto port = makePort(ModbusPortType::Rtu);
  EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadCrc);
  EXPECT_STREQ(port->lastErrorText(), "RTU. Wrong CRC");
  EXPECT_TRUE(port->isOpen());
  device.join();
}

TEST_P(SerialPortTest, AsciiAnswerWithAWrongLrcIsRefused)
{
  Bytes seen;
  std::thread device([&] {
    seen = device_.receiveRequest();
    const std::string reply = ":0103021234B5\r\n";
    device_.answer(Bytes(reply.begin(), reply.end()));
  });
  auto port = makePort(ModbusPortType::Asc);
  EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadLrc);
  EXPECT_STREQ(port->lastErrorText(), "ASCII. Error LRC");
  device.join();
  const std::string expected = ":010300000002FA\r\n";
  EXPECT_EQ(seen, Bytes(expected.begin(), expected.end()));
}

TEST_P(SerialPortTest, NoAnswerIsATimeout)
{
  auto port = makePort(ModbusPortType::Rtu, 200);
  EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadSerialReadTimeout);
  EXPECT_EQ(std::string(port->lastErrorText()), "Error while reading '" + device_.libraryEnd() + "' serial port. Timeout");
  EXPECT_TRUE(port->isOpen());
}

TEST_P(SerialPortTest, MissingDeviceCannotBeOpened)
{
  const ModbusSerialSettings settings{"/nonexistent/ttyMB0", 9600, 8, 0, 0, 0, 200, 50};
  std::unique_ptr<ModbusPort> port(ModbusMakePort(ModbusPortType::Rtu, &settings, blocking()));
  EXPECT_EQ(port->open(), StatusBadSerialOpen);
  EXPECT_STREQ(port->lastErrorText(),
               "Failed to open '/nonexistent/ttyMB0' serial port. Error code: 2. No such file or directory");
  EXPECT_FALSE(port->isOpen());
}

TEST_P(SerialPortTest, LineFormatTheDeviceCannotTakeFailsTheOpen)
{
  auto port = makePort(ModbusPortType::Rtu);
  static_cast<ModbusSerialPort&>(*port).setBaudRate(12345);
  EXPECT_EQ(port->open(), StatusBadSerialOpen);
  EXPECT_EQ(std::string(port->lastErrorText()),
            "Failed to set state of '" + device_.libraryEnd() + "' serial port. Error code: 22. Invalid argument");
  EXPECT_FALSE(port->isOpen());
  EXPECT_EQ(port->read(), StatusBadSerialRead);
  EXPECT_STREQ(port->lastErrorText(), "Internal error");
}

TEST_P(SerialPortTest, OpenTwiceKeepsTheDeviceAndAChangedSettingReopensIt)
{
  auto port = makePort(ModbusPortType::Rtu);
  ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
  const ModbusHandle first = port->handle();
  ASSERT_EQ(port->open(), StatusGood);
  EXPECT_EQ(port->handle(), first);
  static_cast<ModbusSerialPort&>(*port).setBaudRate(19200);
  ASSERT_EQ(port->open(), StatusGood) << port->lastErrorText();
  EXPECT_FALSE(port->isChanged());
  termios line{};
  ASSERT_EQ(tcgetattr(static_cast<int>(port->handle()), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
}

}  // namespace
