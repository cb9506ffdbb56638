#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Non-blocking TCP sockets for the native PLC protocols. Failures are errno values; waits end at
// a deadline in steady-clock nanoseconds (a deadline that passes is ETIMEDOUT).
namespace hmi::platform {

using TcpSocket = int;
constexpr TcpSocket kNoTcpSocket = -1;

// A dotted IPv4 address (no name look-up) in network byte order; false for anything else.
bool ParseIpv4(const std::string& text, std::uint32_t* address);

// A new non-blocking stream socket, or kNoTcpSocket with *error set.
TcpSocket OpenTcpSocket(int* error);
void CloseTcpSocket(TcpSocket socket);

int SetTcpNoDelay(TcpSocket socket);
int SetTcpKeepAlive(TcpSocket socket);
// Send and receive time-outs of the socket itself; waits here use deadlines, so they are a guard.
int SetTcpTimeouts(TcpSocket socket, int milliseconds);
// A close that discards unsent data at once instead of lingering.
int SetTcpLingerOff(TcpSocket socket);
int BindTcpAnyLocal(TcpSocket socket);

// 0 when connected at once, EINPROGRESS while the connect runs on, else the failure.
int StartTcpConnect(TcpSocket socket, std::uint32_t address, std::uint16_t port);
// The outcome of a connect that ran on: 0 or the failure.
int TcpConnectResult(TcpSocket socket);

// 0 once readable (or writable), ETIMEDOUT at the deadline, else the failure.
int WaitTcpSocket(TcpSocket socket, bool writable, std::int64_t deadline);

// Bytes handed over or taken (> 0), 0 when the peer closed (receive only), -1 with *error set;
// EWOULDBLOCK is a failure to retry after a wait.
long SendTcp(TcpSocket socket, const std::uint8_t* data, std::size_t length, int* error);
long ReceiveTcp(TcpSocket socket, std::uint8_t* data, std::size_t length, int* error);

}  // namespace hmi::platform
