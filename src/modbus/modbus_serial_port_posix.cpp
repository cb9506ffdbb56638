#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "modbus/modbus_serial_port_p.h"
#include "modbus/modbus_serial_speed_posix.h"
#include "modbus/modbus_settings.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_wait_posix.h"
#include "modbus/modbus_write_posix.h"

namespace {

bool BaudConstant(int32_t baudRate, speed_t* speed) {
    switch (baudRate) {
    case 50: *speed = B50; return true;
    case 75: *speed = B75; return true;
    case 110: *speed = B110; return true;
    case 134: *speed = B134; return true;
    case 150: *speed = B150; return true;
    case 200: *speed = B200; return true;
    case 300: *speed = B300; return true;
    case 600: *speed = B600; return true;
    case 1200: *speed = B1200; return true;
    case 1800: *speed = B1800; return true;
    case 2400: *speed = B2400; return true;
    case 4800: *speed = B4800; return true;
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
    case 230400: *speed = B230400; return true;
    case 460800: *speed = B460800; return true;
    case 500000: *speed = B500000; return true;
    case 576000: *speed = B576000; return true;
    case 921600: *speed = B921600; return true;
    case 1000000: *speed = B1000000; return true;
    case 1152000: *speed = B1152000; return true;
    case 1500000: *speed = B1500000; return true;
    case 2000000: *speed = B2000000; return true;
    case 2500000: *speed = B2500000; return true;
    case 3000000: *speed = B3000000; return true;
    case 3500000: *speed = B3500000; return true;
    case 4000000: *speed = B4000000; return true;
    default: return false;
    }
}

bool DataBitsFlag(int8_t dataBits, tcflag_t* flag) {
    switch (dataBits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
    }
}

tcflag_t ParityFlags(int32_t parity) {
    switch (parity) {
    case ModbusParity::EvenParity: return PARENB;
    case ModbusParity::OddParity: return PARENB | PARODD;
    case ModbusParity::SpaceParity: return PARENB | CMSPAR;
    case ModbusParity::MarkParity: return PARENB | CMSPAR | PARODD;
    default: return 0;
    }
}

// One and a half stop bits do not exist here: the line gets two, the nearest that is safe
// for the receiver.
tcflag_t StopBitsFlags(int32_t stopBits) {
    return stopBits == ModbusStopBits::OneAndHalfStop || stopBits == ModbusStopBits::TwoStop ? CSTOPB : 0;
}

// A serial line on a termios device. The descriptor stays non-blocking; a blocking port
// waits inside the call with poll.
class ModbusSerialPortPrivatePosix final : public ModbusSerialPortPrivate {
public:
    ModbusSerialPortPrivatePosix(ModbusFramePrivate* frame, bool blocking) : ModbusSerialPortPrivate(frame, blocking) {}
    ~ModbusSerialPortPrivatePosix() override { closeDevice(); }

    ModbusHandle handle() const override { return fd_; }
    bool isOpen() const override { return fd_ >= 0; }

    ModbusStatus open() override;
    ModbusStatus close() override {
        closeDevice();
        state = ModbusPortState::Closed;
        return StatusGood;
    }
    ModbusStatus write() override { return blocking ? writeBlocking() : writeNonBlocking(); }
    ModbusStatus read() override { return blocking ? readBlocking() : readNonBlocking(); }

private:
    void closeDevice() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ModbusStatus openFailure(const char* what, int code) {
        closeDevice();
        return setError(StatusBadSerialOpen,
                        std::string(what) + portName + "' serial port. " + ModbusErrorCodeMessage(code));
    }
    ModbusStatus configureLine();
    // The non-blocking transport names the call that failed: " (WriteFile)", " (ReadFile)".
    ModbusStatus writeFailure(int code, const char* call = "") {
        state = ModbusPortState::Ready;
        return setError(StatusBadSerialWrite, "Error while writing '" + portName + "' serial port" + call + ". " +
                                                  ModbusErrorCodeMessage(code));
    }
    ModbusStatus writeTimeout() {
        state = ModbusPortState::Ready;
        return setError(StatusBadSerialWrite, "Error while writing '" + portName + "' serial port. Timeout");
    }
    ModbusStatus readFailure(int code, const char* call = "") {
        state = ModbusPortState::Ready;
        return setError(StatusBadSerialRead, "Error while reading '" + portName + "' serial port" + call + ". " +
                                                 ModbusErrorCodeMessage(code));
    }
    ModbusStatus readTimeout() {
        state = ModbusPortState::Ready;
        return setError(StatusBadSerialReadTimeout, "Error while reading '" + portName + "' serial port. Timeout");
    }
    ModbusStatus writeBlocking();
    ModbusStatus writeNonBlocking();
    void startWrite();
    ModbusStatus writeMore();
    // The bytes held hold a whole, intact answer: the read ends there without waiting out the
    // gap, and anything after it is no part of this answer. Noise that cannot begin the answer
    // is dropped, and the answer is awaited after it within the time-out.
    bool answerComplete() { return frame->seekIntactAnswer(); }
    ModbusStatus readBlocking();
    ModbusStatus readNonBlocking();
    ModbusStatus readFirstBytes();
    ModbusStatus readMore();

    int fd_ = -1;
    uint32_t lastTick_ = 0;
    // When the non-blocking read began: the time-out of the answer counts from it.
    uint32_t readStart_ = 0;
    uint16_t written_ = 0;
};

ModbusStatus ModbusSerialPortPrivatePosix::open() {
    if (keepsOpenPort()) return StatusGood;
    if (isOpen()) close();
    changed = false;
    // A bare name is a device's; a name with a slash is a path of the user's own.
    const std::string path = portName.find('/') != std::string::npos ? portName : "/dev/" + portName;
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return openFailure("Failed to open '", errno);
    // Nobody else may open the line while we hold it.
    ioctl(fd_, TIOCEXCL);
    return configureLine();
}

ModbusStatus ModbusSerialPortPrivatePosix::configureLine() {
    termios line{};
    if (tcgetattr(fd_, &line) != 0) return openFailure("Failed to get state of '", errno);
    // A rate without a B constant is set through termios2 once the rest of the line is set.
    speed_t speed = B38400;
    const bool customSpeed = !BaudConstant(baudRate, &speed);
    tcflag_t sizeFlag = CS8;
    if (baudRate <= 0 || !DataBitsFlag(dataBits, &sizeFlag)) return openFailure("Failed to set state of '", EINVAL);
    cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= CLOCAL | CREAD | sizeFlag | ParityFlags(parity) | StopBitsFlags(stopBits);
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (flowControl == ModbusFlowControl::HardwareControl)
        line.c_cflag |= CRTSCTS;
    else if (flowControl == ModbusFlowControl::SoftwareControl)
        line.c_iflag |= IXON | IXOFF;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    cfsetispeed(&line, speed);
    cfsetospeed(&line, speed);
    if (tcsetattr(fd_, TCSANOW, &line) != 0) return openFailure("Failed to set state of '", errno);
    if (customSpeed) {
        const int code = ModbusSetCustomLineSpeed(fd_, static_cast<uint32_t>(baudRate));
        if (code != 0) return openFailure("Failed to set state of '", code);
    }
    // tcsetattr succeeds when any part applied: a line that refused its frame format must not
    // pass for a configured one.
    termios applied{};
    constexpr tcflag_t kFormat = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if (tcgetattr(fd_, &applied) != 0) return openFailure("Failed to get state of '", errno);
    const bool speedApplied =
        customSpeed ? ModbusLineOutputSpeed(fd_) == static_cast<uint32_t>(baudRate) : cfgetospeed(&applied) == speed;
    if ((applied.c_cflag & kFormat) != (line.c_cflag & kFormat) || !speedApplied)
        return openFailure("Failed to set state of '", EINVAL);
    return StatusGood;
}

ModbusStatus ModbusSerialPortPrivatePosix::writeBlocking() {
    state = ModbusPortState::Ready;
    if (fd_ < 0) return setError(StatusBadSerialWrite, "Internal error");
    startWrite();
    return writeMore();
}

ModbusStatus ModbusSerialPortPrivatePosix::writeNonBlocking() {
    switch (writeTurn()) {
    case Turn::InFlight: return writeMore();
    case Turn::NotOpen: return setError(StatusBadSerialWrite, "Internal error");
    case Turn::Start: break;
    }
    startWrite();
    state = ModbusPortState::Writing;
    return writeMore();
}

void ModbusSerialPortPrivatePosix::startWrite() {
    // Unsent output and unread input of an earlier request never mix with this one.
    tcflush(fd_, TCIOFLUSH);
    written_ = 0;
    lastTick_ = ModbusTickCount();
}

// A blocking port waits for the line to take more; a non-blocking one comes back later.
ModbusStatus ModbusSerialPortPrivatePosix::writeMore() {
    const auto put = [this](const uint8_t* bytes, size_t size) { return ::write(fd_, bytes, size); };
    for (;;) {
        const int code = ModbusWriteAvailable(frame->buffer.get(), frame->length, &written_, put);
        if (code == 0) break;
        if (code != EAGAIN) return writeFailure(code, blocking ? "" : " (WriteFile)");
        if (!blocking) {
            if (ModbusRemainingMs(lastTick_, timeout) == 0) return writeTimeout();
            return StatusProcessing;
        }
        const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
        if (ready == 0) return writeTimeout();
        if (ready < 0) return writeFailure(errno);
    }
    state = ModbusPortState::Ready;
    return StatusGood;
}

ModbusStatus ModbusSerialPortPrivatePosix::readBlocking() {
    state = ModbusPortState::Ready;
    frame->length = 0;
    if (fd_ < 0) return setError(StatusBadSerialRead, "Internal error");
    uint8_t* bytes = frame->buffer.get();
    const uint32_t start = ModbusTickCount();
    while (frame->length < frame->capacity) {
        // The first byte is awaited for the whole time-out; after it a gap of timeoutInterByte
        // ends a frame that is not yet whole (0: no gap rule, the frame runs to the time-out or a
        // full buffer).
        int wait = ModbusRemainingMs(start, timeout);
        if (frame->length > 0 && timeoutInterByte > 0 && static_cast<uint32_t>(wait) > timeoutInterByte)
            wait = static_cast<int>(timeoutInterByte);
        pollfd waiter{fd_, POLLIN, 0};
        const int ready = poll(&waiter, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return readFailure(errno);
        }
        if (ready == 0) break;
        const ssize_t n = ::read(fd_, bytes + frame->length, frame->capacity - frame->length);
        if (n > 0) {
            frame->length = static_cast<uint16_t>(frame->length + n);
            if (answerComplete()) break;
            continue;
        }
        if (n == 0) break;
        if (errno != EAGAIN && errno != EINTR) return readFailure(errno);
    }
    // A silent device is a time-out, not an empty frame.
    if (frame->length == 0) return readTimeout();
    return StatusGood;
}

ModbusStatus ModbusSerialPortPrivatePosix::readNonBlocking() {
    switch (readTurn()) {
    case Turn::InFlight: return state == ModbusPortState::Reading ? readFirstBytes() : readMore();
    case Turn::NotOpen: return setError(StatusBadSerialRead, "Internal error");
    case Turn::Start: break;
    }
    frame->length = 0;
    lastTick_ = ModbusTickCount();
    readStart_ = lastTick_;
    state = ModbusPortState::Reading;
    return readFirstBytes();
}

ModbusStatus ModbusSerialPortPrivatePosix::readFirstBytes() {
    const ssize_t n = ::read(fd_, frame->buffer.get(), frame->capacity);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return readFailure(errno, " (ReadFile)");
    if (n <= 0) {
        if (ModbusRemainingMs(lastTick_, timeout) > 0) return StatusProcessing;
        return readTimeout();
    }
    frame->length = static_cast<uint16_t>(n);
    const bool complete = answerComplete();
    if (frame->length == 0) return ModbusRemainingMs(readStart_, timeout) > 0 ? StatusProcessing : readTimeout();
    if (complete || timeoutInterByte == 0 || frame->length == frame->capacity) {
        state = ModbusPortState::Ready;
        return StatusGood;
    }
    lastTick_ = ModbusTickCount();
    state = ModbusPortState::ReadingMore;
    return readMore();
}

ModbusStatus ModbusSerialPortPrivatePosix::readMore() {
    const ssize_t n = ::read(fd_, frame->buffer.get() + frame->length, frame->capacity - frame->length);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return readFailure(errno);
    if (n > 0) {
        frame->length = static_cast<uint16_t>(frame->length + n);
        if (frame->length == frame->capacity || answerComplete()) {
            state = ModbusPortState::Ready;
            return StatusGood;
        }
        if (frame->length == 0) {
            // Only noise so far: the answer's first byte is awaited again.
            state = ModbusPortState::Reading;
            lastTick_ = readStart_;
            return StatusProcessing;
        }
        lastTick_ = ModbusTickCount();
        return StatusProcessing;
    }
    if (ModbusRemainingMs(lastTick_, timeoutInterByte) == 0) {
        state = ModbusPortState::Ready;
        return StatusGood;
    }
    return StatusProcessing;
}

}  // namespace

ModbusSerialPortPrivate* ModbusNewSerialPortPrivate(ModbusFramePrivate* frame, bool blocking) {
    return new ModbusSerialPortPrivatePosix(frame, blocking);
}
