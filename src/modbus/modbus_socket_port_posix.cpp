/*
 * Carries a port's transfers over one socket, for a client or a server. write and read pass the
 * state checks, stamp lastTick_ and hand the bytes to the transport's hooks; the helpers here
 * provide waits, limited receives and failure reports. isOpen is more than a query: for an idle
 * client it reads stale input away, and a failure it finds is remembered. closeSocket drops that
 * memory together with the descriptor.
 */
#include "modbus/modbus_socket_port_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/modbus_socket_posix.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_wait_posix.h"

ModbusSocketPortPrivatePosix::ModbusSocketPortPrivatePosix(ModbusFramePrivate* frame, bool blocking,
                                                           const char* protocol, Failures failures)
    : ModbusNetPortPrivate(frame, blocking), protocol_(protocol), failures_(failures) {}

ModbusSocketPortPrivatePosix::~ModbusSocketPortPrivatePosix() { closeSocket(); }

bool ModbusSocketPortPrivatePosix::isOpen() const {
    if (fd_ < 0 || failed_) return false;
    // A socket that has just delivered a whole answer holds no error worth a system call.
    if (answerJustRead_) {
        // Good for one check only: the one after it asks the socket again.
        answerJustRead_ = false;
        return true;
    }
    // Input here may be a request or the awaited answer, so none is read: only the pending error
    // is asked for.
    if (frame->serverMode || awaitingAnswer_) {
        failed_ = ModbusSocketError(fd_) != 0;
        return !failed_;
    }
    // Between a client's requests any input is stale: reading it away learns a pending error, or
    // a peer that closed its side, too.
    failed_ = discardStaleInput() != 0;
    staleInputDropped_ = !failed_;
    // The tick limits the saving: input dropped at tick 5000 spares a write at 5000 its own look,
    // while a write at 5001 reads the socket again.
    droppedAt_ = ModbusTickCount();
    return !failed_;
}

ModbusStatus ModbusSocketPortPrivatePosix::close() {
    closeSocket();
    state = ModbusPortState::Closed;
    return StatusGood;
}

void ModbusSocketPortPrivatePosix::closeSocket() {
    sentOnConnection_ = false;
    answerJustRead_ = false;
    awaitingAnswer_ = false;
    staleInputDropped_ = false;
    failed_ = false;
    if (fd_ >= 0) {
        // Ends both directions even if another descriptor still shares the socket, which closing
        // this one alone would not do.
        shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

std::string ModbusSocketPortPrivatePosix::errorText(const char* action, std::string_view detail) const {
    std::string text = std::string(protocol_) + ". Error while " + action + " '" + endpoint() + "'. ";
    text += detail;
    return text;
}

ModbusStatus ModbusSocketPortPrivatePosix::fail(ModbusStatus status, const char* action, std::string_view detail) {
    close();
    return setError(status, errorText(action, detail));
}

bool ModbusSocketPortPrivatePosix::keepsOpenSocket() {
    if (keepsOpenPort()) return true;
    if (fd_ >= 0) closeSocket();
    changed = false;
    return false;
}

ModbusStatus ModbusSocketPortPrivatePosix::lookUp(int socketType, sockaddr_in* address) {
    const int code = ModbusResolveIPv4(host, port, socketType, address);
    if (code != 0)
        return setError(failures_.create, errorText("getting address info for", ModbusLookupErrorMessage(code)));
    return StatusGood;
}

ModbusStatus ModbusSocketPortPrivatePosix::createSocket(int socketType, int protocol, bool nonBlocking) {
    // A new socket has no receive limit. Were 3000 kept from the last one, a first wait of 3000
    // would skip setsockopt in receiveSome and could block without end.
    receiveTimeoutMs_ = 0;
    fd_ = socket(AF_INET, socketType | (nonBlocking ? SOCK_NONBLOCK : 0) | SOCK_CLOEXEC, protocol);
    if (fd_ < 0) return setError(failures_.create, errorText("creating socket for", ModbusErrorCodeMessage(errno)));
    return StatusGood;
}

ModbusStatus ModbusSocketPortPrivatePosix::write() {
    answerJustRead_ = false;
    foundClosedOnWrite = false;
    switch (writeTurn()) {
    case Turn::InFlight: return continueSend();
    case Turn::NotOpen: return setError(failures_.write, "Internal state error");
    case Turn::Start: break;
    }
    // Calls that go on with a send return above and leave this tick alone, so a send in pieces
    // does not restart the time-out here.
    lastTick_ = ModbusTickCount();
    if (!frame->serverMode) {
        // A connection found dead here takes no part of the request.
        if (!staleInputJustDropped(lastTick_))
            if (const int code = discardStaleInput(); code != 0) return sendFailure(code, true);
        // Tells the frame whether this is the connection's first request, so the flag must be read
        // before it is set.
        frame->requestGoingOut(!sentOnConnection_);
        sentOnConnection_ = true;
        // Set before the send starts: the answer may arrive early, and isOpen must not drop it as
        // stale.
        awaitingAnswer_ = true;
    }
    // One drop serves one request, even when the next goes out within the same tick.
    staleInputDropped_ = false;
    state = ModbusPortState::Writing;
    return startSend();
}

ModbusStatus ModbusSocketPortPrivatePosix::read() {
    switch (readTurn()) {
    case Turn::InFlight: return receive();
    case Turn::NotOpen: return setError(failures_.read, "Internal state error");
    case Turn::Start: break;
    }
    frame->length = 0;
    lastTick_ = ModbusTickCount();
    state = ModbusPortState::Reading;
    return receive();
}

ModbusStatus ModbusSocketPortPrivatePosix::sendFailure(int code, bool nothingSent) {
    // A socket that takes no byte of a new request was dead before it: a reset or an error
    // that came while the connection was idle.
    foundClosedOnWrite = nothingSent;
    return fail(failures_.write, "writing to", ModbusErrorCodeMessage(code));
}

ModbusStatus ModbusSocketPortPrivatePosix::awaitRoom() {
    if (!blocking) {
        if (ModbusRemainingMs(lastTick_, timeout) == 0) return fail(failures_.write, "writing to", "Timeout");
        return StatusProcessing;
    }
    const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
    if (ready == 0) return fail(failures_.write, "writing to", "Timeout");
    if (ready < 0) return fail(failures_.write, "writing to", ModbusErrorCodeMessage(errno));
    return StatusGood;
}

int ModbusSocketPortPrivatePosix::waitInsideReceive() {
    if (!blocking) return 0;
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

ssize_t ModbusSocketPortPrivatePosix::receiveSome(void* at, std::size_t room, int flags, sockaddr_in* from) {
    socklen_t fromSize = sizeof(sockaddr_in);
    sockaddr* const source = reinterpret_cast<sockaddr*>(from);
    socklen_t* const sourceSize = from != nullptr ? &fromSize : nullptr;
    if (!blocking) return recvfrom(fd_, at, room, flags, source, sourceSize);
    // Receives of one read share its time-out: with 3000 ms allowed and 1200 gone, 1800 remain,
    // set as 1 s and 800000 us.
    const int remaining = ModbusRemainingMs(lastTick_, timeout);
    // A receive time-out of 0 would mean none at all: with no time left, only what is there counts.
    if (remaining == 0) return recvfrom(fd_, at, room, flags | MSG_DONTWAIT, source, sourceSize);
    if (remaining != receiveTimeoutMs_) {
        const timeval limit{remaining / 1000, (remaining % 1000) * 1000};
        if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return -1;
        receiveTimeoutMs_ = remaining;
    }
    return recvfrom(fd_, at, room, flags, source, sourceSize);
}

ModbusStatus ModbusSocketPortPrivatePosix::blockingReadTimeout() {
    // recvfrom reports an expired limit as EAGAIN, the same code as for no data on a non-blocking
    // socket.
    return fail(failures_.read, "reading from", ModbusErrorCodeMessage(ETIMEDOUT));
}

ModbusStatus ModbusSocketPortPrivatePosix::remoteClosed() {
    // A peer leaving is no failure for a server: the port closes with a status that is not bad,
    // and no error is recorded here.
    if (frame->serverMode) {
        close();
        return StatusUncertain;
    }
    return fail(failures_.read, "reading from", "Remote connection closed");
}
