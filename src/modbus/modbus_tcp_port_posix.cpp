#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "modbus/modbus_socket_port_posix.h"
#include "modbus/modbus_socket_posix.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_wait_posix.h"
#include "modbus/modbus_write_posix.h"

namespace {

// A TCP connection to host:port. A reply is collected until the frame codec says it is whole.
class ModbusTcpPortBasePrivatePosix final : public ModbusSocketPortPrivatePosix {
public:
    ModbusTcpPortBasePrivatePosix(ModbusFramePrivate* frame, bool blocking)
        : ModbusSocketPortPrivatePosix(frame, blocking, "TCP",
                                       {StatusBadTcpCreate, StatusBadTcpWrite, StatusBadTcpRead}) {}

    ModbusStatus open() override;

private:
    ModbusStatus connectFailure(int code) {
        return fail(StatusBadTcpConnect, "connecting to", ModbusErrorCodeMessage(code));
    }
    ModbusStatus connectTimeout() { return fail(StatusBadTcpConnect, "connecting to", "Timeout"); }
    ModbusStatus connected();
    ModbusStatus pollConnect();
    int discardStaleInput() const override;
    ModbusStatus startSend() override {
        written_ = 0;
        return continueSend();
    }
    ModbusStatus continueSend() override;
    ModbusStatus receive() override;
    // Whether the bytes held form a whole frame; a frame that cannot fit fails the read.
    enum class FrameProgress { Whole, Partial, Overflow };
    FrameProgress frameProgress();

    uint16_t written_ = 0;
};

ModbusStatus ModbusTcpPortBasePrivatePosix::open() {
    if (state == ModbusPortState::Connecting) return pollConnect();
    if (keepsOpenSocket()) return StatusGood;
    sockaddr_in address{};
    ModbusStatus status = lookUp(SOCK_STREAM, &address);
    if (status == StatusGood) status = createSocket(SOCK_STREAM, IPPROTO_TCP, true);
    if (status != StatusGood) return status;
    // One request is one segment: do not hold it back waiting for an acknowledgement.
    const int noDelay = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    lastTick_ = ModbusTickCount();
    state = ModbusPortState::Connecting;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return connected();
    if (errno != EINPROGRESS && errno != EINTR) return connectFailure(errno);
    // A non-blocking caller gets its thread back at once; later calls see the connect through.
    if (!blocking) return StatusProcessing;
    const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
    if (ready == 0) return connectTimeout();
    if (ready < 0) return connectFailure(errno);
    const int error = ModbusSocketError(fd_);
    if (error != 0) return connectFailure(error);
    return connected();
}

// The connect is waited for outside the socket; what follows is waited for inside it.
ModbusStatus ModbusTcpPortBasePrivatePosix::connected() {
    if (const int code = waitInsideReceive(); code != 0) return connectFailure(code);
    state = ModbusPortState::Ready;
    return StatusGood;
}

// A non-blocking connect in progress: a refusal is reported as soon as it is known.
ModbusStatus ModbusTcpPortBasePrivatePosix::pollConnect() {
    pollfd waiter{fd_, POLLOUT, 0};
    const int ready = poll(&waiter, 1, 0);
    if (ready < 0 && errno != EINTR) return connectFailure(errno);
    if (ready > 0) {
        const int error = ModbusSocketError(fd_);
        if (error != 0) return connectFailure(error);
        return connected();
    }
    if (ModbusRemainingMs(lastTick_, timeout) == 0) return connectTimeout();
    return StatusProcessing;
}

// Bytes that came after an earlier answer (late or duplicated replies) must never pass as
// the answer to the next request.
int ModbusTcpPortBasePrivatePosix::discardStaleInput() const {
    uint8_t scratch[256];
    for (;;) {
        const ssize_t n = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        // A peer that closed its side while idle takes no request: the check before one says
        // so, and the connection is made anew before anything is sent.
        if (n == 0) return ECONNRESET;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    }
}

ModbusStatus ModbusTcpPortBasePrivatePosix::continueSend() {
    const auto put = [this](const uint8_t* bytes, size_t size) {
        return send(fd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    };
    for (;;) {
        const int code = ModbusWriteAvailable(frame->buffer.get(), frame->length, &written_, put);
        if (code == 0) break;
        if (code != EAGAIN) return sendFailure(code, written_ == 0);
        const ModbusStatus waited = awaitRoom();
        if (waited != StatusGood) return waited;
    }
    state = ModbusPortState::Ready;
    return StatusGood;
}

// The stream carries no silence to end a frame: its size decides, and a frame that fails its
// own check is handed on whole for the codec to refuse. Stale input ahead of the answer (late or
// repeated answers, stray bytes) is dropped.
ModbusTcpPortBasePrivatePosix::FrameProgress ModbusTcpPortBasePrivatePosix::frameProgress() {
    frame->dropStaleHead();
    uint16_t size = 0;
    switch (frame->frameEnd(&size)) {
    case ModbusFramePrivate::FrameEnd::Whole:
    case ModbusFramePrivate::FrameEnd::Broken:
        // Anything after the frame is no part of this answer.
        frame->length = size;
        return FrameProgress::Whole;
    case ModbusFramePrivate::FrameEnd::Undelimited: return FrameProgress::Whole;
    case ModbusFramePrivate::FrameEnd::Overflow: return FrameProgress::Overflow;
    case ModbusFramePrivate::FrameEnd::Partial: break;
    }
    return frame->length == frame->capacity ? FrameProgress::Whole : FrameProgress::Partial;
}

ModbusStatus ModbusTcpPortBasePrivatePosix::receive() {
    for (;;) {
        const ssize_t n = receiveSome(frame->buffer.get() + frame->length, frame->capacity - frame->length, 0, nullptr);
        if (n > 0) {
            frame->length = static_cast<uint16_t>(frame->length + n);
            switch (frameProgress()) {
            case FrameProgress::Whole:
                state = ModbusPortState::Ready;
                answerDelivered();
                return StatusGood;
            case FrameProgress::Overflow:
                return fail(StatusBadReadBufferOverflow, "reading from", "Read buffer overflow");
            case FrameProgress::Partial: state = ModbusPortState::ReadingMore; continue;
            }
        }
        if (n == 0) return remoteClosed();
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return fail(StatusBadTcpRead, "reading from", ModbusErrorCodeMessage(errno));
        // A blocking port's recv gave up when the time left ran out, or slightly before it.
        if (ModbusRemainingMs(lastTick_, timeout) == 0)
            return blocking ? blockingReadTimeout() : fail(StatusBadTcpReadTimeout, "reading from", "Timeout");
        if (!blocking) return StatusProcessing;
    }
}

}  // namespace

ModbusNetPortPrivate* ModbusNewTcpPortPrivate(ModbusFramePrivate* frame, bool blocking) {
    return new ModbusTcpPortBasePrivatePosix(frame, blocking);
}
