/*
 * Bounds socket waits by a deadline kept per thread and translates socket and FINS/TCP errors into
 * the client's codes. FinsSetTimeout starts the deadline; connecting, sending and receiving wait
 * through FinsWaitSocket, which does not extend it, so the steps after one FinsSetTimeout share a
 * single time budget. A thread must therefore call FinsSetTimeout itself before each exchange.
 */
#include <algorithm>
#include <cerrno>

#include "comm/fins_client_p.h"
#include "comm/steady_time.h"

namespace {

thread_local int thread_timeout_ms = 1000;
thread_local std::int64_t thread_deadline = 0;

}  // namespace

void FinsSetTimeout(int milliseconds) {
    // Keeps the budget between 50 ms and 5 s: a setting of 20 becomes 50.
    thread_timeout_ms = std::clamp(milliseconds, 50, 5000);
    thread_deadline = hmi::SteadyNowNs() + hmi::MillisecondsNs(thread_timeout_ms);
}

int FinsThreadTimeout() { return thread_timeout_ms; }

int FinsWaitSocket(hmi::platform::TcpSocket socket, bool writable, int* error) {
    // Less than a microsecond left counts as expired, and so does a deadline already past, where
    // the difference is negative.
    if (thread_deadline - hmi::SteadyNowNs() < 1000) {
        *error = ETIMEDOUT;
        return -1;
    }
    *error = hmi::platform::WaitTcpSocket(socket, writable, thread_deadline);
    return *error == 0 ? 0 : -1;
}

// Success at once needs no wait. Otherwise the socket turns writable when the attempt ends,
// whether it worked or not, so the result still has to be asked for afterwards.
int FinsConnectSocket(hmi::platform::TcpSocket socket, std::uint32_t address, std::uint16_t port, int* error) {
    *error = hmi::platform::StartTcpConnect(socket, address, port);
    if (*error == 0) return 0;
    if (*error != EINPROGRESS) return -1;
    if (FinsWaitSocket(socket, true, error) != 0) return -1;
    *error = hmi::platform::TcpConnectResult(socket);
    return *error == 0 ? 0 : -1;
}

// Returns the full length or -1, never a partial count. A send that takes only part continues from
// there, and EWOULDBLOCK goes back to waiting. A send of zero bytes is reported as ECONNRESET,
// which also keeps the loop from spinning.
long FinsSend(hmi::platform::TcpSocket socket, const std::uint8_t* data, long length, int* error) {
    if (length < 1) return 0;
    long sent = 0;
    while (sent < length) {
        if (FinsWaitSocket(socket, true, error) != 0) return -1;
        const long count = hmi::platform::SendTcp(socket, data + sent, static_cast<std::size_t>(length - sent), error);
        if (count > 0) {
            sent += count;
        } else if (count == 0 || *error != EWOULDBLOCK) {
            if (count == 0) *error = ECONNRESET;
            return -1;
        }
    }
    return length;
}

// Returns after the first receive that does not block, so fewer bytes than asked for are normal.
// Zero means the peer closed its side.
long FinsRecv(hmi::platform::TcpSocket socket, std::uint8_t* data, long length, int* error) {
    for (;;) {
        if (FinsWaitSocket(socket, false, error) != 0) return -1;
        const long count = hmi::platform::ReceiveTcp(socket, data, static_cast<std::size_t>(length), error);
        if (count >= 0 || *error != EWOULDBLOCK) return count;
    }
}

// A result shorter than length means the peer closed midway: 4 of 16 bytes followed by a close
// returns 4. On an error the count received so far is lost and -1 is returned.
long FinsRecvAll(hmi::platform::TcpSocket socket, std::uint8_t* data, long length, int* error) {
    long received = 0;
    while (received < length) {
        const long count = FinsRecv(socket, data + received, length - received, error);
        if (count < 0) return -1;
        if (count == 0) return received;
        received += count;
    }
    return received;
}

int FinsSocketError(int error_number) {
    switch (error_number) {
    case ENETDOWN: return 0x8A02;
    case EAFNOSUPPORT: return 0x8A03;
    case EINPROGRESS: return 0x8A04;
    case EMFILE:
    case ENFILE: return 0x8A05;
    case EINVAL: return 0x8A06;
    case ENOBUFS: return 0x8A09;
    case EPROTONOSUPPORT: return 0x8A0A;
    case EPROTOTYPE: return 0x8A0B;
    case ESOCKTNOSUPPORT: return 0x8A0D;
    case EFAULT: return 0x8A11;
    case ENETRESET: return 0x8A12;
    case ENOPROTOOPT: return 0x8A13;
    case ENOTCONN: return 0x8A14;
    case ENOTSOCK: return 0x8A15;
    case EACCES: return 0x8A16;
    case EADDRINUSE: return 0x8A17;
    case EADDRNOTAVAIL: return 0x8A18;
    case EINTR: return 0x8A19;
    case EALREADY: return 0x8A1A;
    case ECONNREFUSED: return 0x8A1B;
    case EISCONN: return 0x8A1C;
    case ENETUNREACH: return 0x8A1D;
    case EHOSTUNREACH: return 0x8A1E;
    case ETIMEDOUT: return 0x8A1F;
    case EWOULDBLOCK: return 0x8A20;
    default: return kFinsSocketError;
    }
}

// Codes 1 to 3 are added to the malformed-header code, and 0x20 to 0x25 continue from 0x8904: 0x23
// becomes 0x8907, inside the range that ConnectFailed reports as a refusal.
int FinsTcpError(std::uint32_t error_code) {
    switch (error_code) {
    case 0: return kFinsTcpHeaderMalformed;
    case 1:
    case 2:
    case 3: return static_cast<int>(kFinsTcpHeaderMalformed + error_code);
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25: return static_cast<int>(0x8904 + (error_code - 0x20));
    default: return kFinsUnknownTcpError;
    }
}
