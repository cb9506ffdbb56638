#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "modbus/modbus_socket_port_posix.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_wait_posix.h"

namespace {

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Datagrams to and from host:port. As a client it takes answers only from the address it
// sent to.
class ModbusUdpPortBasePrivatePosix final : public ModbusSocketPortPrivatePosix {
public:
    ModbusUdpPortBasePrivatePosix(ModbusFramePrivate* frame, bool blocking)
        : ModbusSocketPortPrivatePosix(frame, blocking, "UDP",
                                       {StatusBadUdpCreate, StatusBadUdpWrite, StatusBadUdpRead}) {}

    ModbusStatus open() override;

private:
    ModbusStatus readTimeout() {
        if (blocking) return blockingReadTimeout();
        state = ModbusPortState::Ready;
        return setError(StatusBadUdpReadTimeout, errorText("reading from", "Timeout"));
    }
    ModbusStatus openSocket();
    int discardStaleInput() const override;
    ModbusStatus startSend() override { return continueSend(); }
    ModbusStatus continueSend() override;
    ModbusStatus receive() override;

    sockaddr_in peer_{};
};

ModbusStatus ModbusUdpPortBasePrivatePosix::open() {
    if (keepsOpenSocket()) return StatusGood;
    return openSocket();
}

ModbusStatus ModbusUdpPortBasePrivatePosix::openSocket() {
    if (!frame->serverMode) {
        const ModbusStatus found = lookUp(SOCK_DGRAM, &peer_);
        if (found != StatusGood) return found;
    }
    // Made in the mode it is used in: with no connect to wait for, a blocking port's socket
    // waits inside its receives from the start.
    const ModbusStatus created = createSocket(SOCK_DGRAM, IPPROTO_UDP, !blocking);
    if (created != StatusGood) return created;
    if (frame->serverMode) {
        peer_ = sockaddr_in{};
        peer_.sin_family = AF_INET;
        peer_.sin_port = htons(port);
        peer_.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) != 0) {
            const int code = errno;
            close();
            return setError(StatusBadUdpBind,
                            "UDP. Bind error for port '" + std::to_string(port) + "'. " + ModbusErrorCodeMessage(code));
        }
    }
    state = ModbusPortState::Ready;
    return StatusGood;
}

// A late answer to an earlier request must never pass as the answer to the next one.
int ModbusUdpPortBasePrivatePosix::discardStaleInput() const {
    uint8_t scratch[1];
    for (;;) {
        if (recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) >= 0 || errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    }
}

ModbusStatus ModbusUdpPortBasePrivatePosix::continueSend() {
    for (;;) {
        const ssize_t n = sendto(fd_, frame->buffer.get(), frame->length, MSG_NOSIGNAL | MSG_DONTWAIT,
                                 reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
        if (n >= 0) {
            state = ModbusPortState::Ready;
            return StatusGood;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return fail(StatusBadUdpWrite, "writing to", ModbusErrorCodeMessage(errno));
        const ModbusStatus waited = awaitRoom();
        if (waited != StatusGood) return waited;
    }
}

ModbusStatus ModbusUdpPortBasePrivatePosix::receive() {
    for (;;) {
        sockaddr_in sender{};
        // MSG_TRUNC gives the datagram's real size, so a frame too long for the buffer is seen.
        const ssize_t n = receiveSome(frame->buffer.get(), frame->capacity, MSG_TRUNC, &sender);
        if (n >= 0) {
            if (!frame->serverMode && !SameAddress(sender, peer_)) {
                // Strangers' datagrams never stretch the wait for the answer.
                if (ModbusRemainingMs(lastTick_, timeout) == 0) return readTimeout();
                continue;
            }
            if (frame->serverMode) peer_ = sender;
            if (n > frame->capacity) {
                state = ModbusPortState::Ready;
                return setError(StatusBadReadBufferOverflow, errorText("reading from", "Read buffer overflow"));
            }
            if (n == 0) return remoteClosed();
            frame->length = static_cast<uint16_t>(n);
            // A late or repeated answer to an earlier request and a datagram that does not begin
            // with the request's id are no answer to this one; any other is, for the read to judge.
            if (frame->staleHeadSize() != 0) {
                if (ModbusRemainingMs(lastTick_, timeout) == 0) return readTimeout();
                continue;
            }
            state = ModbusPortState::Ready;
            answerDelivered();
            return StatusGood;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return fail(StatusBadUdpRead, "reading from", ModbusErrorCodeMessage(errno));
        // A blocking port's receive gave up when the time left ran out, or slightly before it.
        if (ModbusRemainingMs(lastTick_, timeout) == 0) return readTimeout();
        if (!blocking) return StatusProcessing;
    }
}

}  // namespace

ModbusNetPortPrivate* ModbusNewUdpPortPrivate(ModbusFramePrivate* frame, bool blocking) {
    return new ModbusUdpPortBasePrivatePosix(frame, blocking);
}
