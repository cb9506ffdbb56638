#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "modbus/modbus_net_port_p.h"

// What the TCP and UDP transports share: one socket to host:port, the state
// checks around each write and read, the waits of a blocking port and the failure texts
// "<protocol>. Error while <action> '<host>:<port>'. <detail>".
class ModbusSocketPortPrivatePosix : public ModbusNetPortPrivate {
public:
    ~ModbusSocketPortPrivatePosix() override;

    ModbusHandle handle() const override { return fd_; }
    bool isOpen() const override;
    ModbusStatus close() override;
    ModbusStatus write() override;
    ModbusStatus read() override;

protected:
    // The statuses a transport reports for a failed socket set-up, write and read.
    struct Failures {
        ModbusStatus create;
        ModbusStatus write;
        ModbusStatus read;
    };

    ModbusSocketPortPrivatePosix(ModbusFramePrivate* frame, bool blocking, const char* protocol, Failures failures);

    std::string endpoint() const { return host + ":" + std::to_string(port); }
    std::string errorText(const char* action, std::string_view detail) const;
    // Closes the port and records the failure; the detail is taken before the socket goes.
    ModbusStatus fail(ModbusStatus status, const char* action, std::string_view detail);

    // Whether the socket held can serve as it is (the port is then ready); otherwise it is
    // closed so that a new one can be opened.
    bool keepsOpenSocket();
    // The peer's address and a new socket of the type for it, non-blocking when `nonBlocking`; a
    // failed look-up or socket call is recorded.
    ModbusStatus lookUp(int socketType, sockaddr_in* address);
    ModbusStatus createSocket(int socketType, int protocol, bool nonBlocking);

    // A send failed with the error code: closes the port and records the failure.
    ModbusStatus sendFailure(int code, bool nothingSent);
    // The socket took no more bytes: a blocking port waits for room (good: send again), a
    // non-blocking one comes back later until the time-out.
    ModbusStatus awaitRoom();
    // From now on a blocking port's socket, made non-blocking for a connect waited for outside
    // it, waits for input inside the receive itself, with no poll before it; sends and the drop of stale input pass
    // MSG_DONTWAIT and never wait. 0, or the errno of the failure.
    int waitInsideReceive();
    // Receives into `at` what has come, as recvfrom(2) answers (`from` may be null). A blocking
    // port waits inside the call at most the time left of the read, as the socket's receive
    // time-out, set again only when that time differs; a non-blocking one takes what is there.
    ssize_t receiveSome(void* at, std::size_t room, int flags, sockaddr_in* from);
    // A blocking port's receive time-out, reported as the system error callers expect.
    ModbusStatus blockingReadTimeout();
    // The peer closed the connection: a server only drops it, a client fails.
    ModbusStatus remoteClosed();

    // Hooks of write and read: input held between a client's requests is dropped before the next
    // one goes out, a new transfer starts or one in flight goes on. Dropping it reads the socket,
    // so it also learns a pending error or a peer that closed its side, returned (0: none).
    virtual int discardStaleInput() const = 0;
    virtual ModbusStatus startSend() = 0;
    virtual ModbusStatus continueSend() = 0;
    virtual ModbusStatus receive() = 0;

    // A whole answer has just come in: called by receive once the read is good.
    void answerDelivered() {
        answerJustRead_ = true;
        awaitingAnswer_ = false;
    }

    int fd_ = -1;
    uint32_t lastTick_ = 0;

private:
    void closeSocket();
    // Whether stale input was dropped so lately that the request about to go out needs no
    // other look.
    bool staleInputJustDropped(uint32_t now) const { return staleInputDropped_ && droppedAt_ == now; }

    const char* const protocol_;
    // A client's request has gone out on the socket held.
    bool sentOnConnection_ = false;
    // The receive time-out the socket holds (0: none).
    int receiveTimeoutMs_ = 0;
    const Failures failures_;
    // Spares the system call of the engine's check right after a good read; the check before
    // the next request still asks the socket.
    mutable bool answerJustRead_ = false;
    // A client's request is out and its answer not yet read: input is then the answer, never
    // stale.
    bool awaitingAnswer_ = false;
    // The check before a client's request drops stale input with the same call that learns a
    // dead socket, so that the request itself need not read the socket again within the tick.
    mutable bool staleInputDropped_ = false;
    mutable uint32_t droppedAt_ = 0;
    // Reading a pending error clears it from the socket: a socket once found failed stays so
    // until it is closed, so that the next open replaces it.
    mutable bool failed_ = false;
};
