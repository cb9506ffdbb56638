#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "modbus/modbus_net_port_p.h"
#include "modbus/modbus_socket_posix.h"
#include "modbus/modbus_system.h"
#include "modbus/modbus_wait_posix.h"

namespace {

// A TCP connection to host:port. The socket stays non-blocking; a blocking port waits inside
// the call with poll. A reply is collected until the frame codec says it is whole.
class ModbusTcpPortBasePrivatePosix final : public ModbusNetPortPrivate {
public:
  ModbusTcpPortBasePrivatePosix(ModbusFramePrivate* frame, bool blocking) : ModbusNetPortPrivate(frame, blocking) {}
  ~ModbusTcpPortBasePrivatePosix() override { closeSocket(); }

  ModbusHandle handle() const override { return fd_; }
  bool isOpen() const override { return fd_ >= 0 && ModbusSocketError(fd_) == 0; }
  ModbusStatus open() override;
  ModbusStatus close() override
  {
    closeSocket();
    state = ModbusPortState::Closed;
    return StatusGood;
  }
  ModbusStatus write() override;
  ModbusStatus read() override;

private:
  std::string endpoint() const { return host + ":" + std::to_string(port); }
  void closeSocket()
  {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      ::close(fd_);
      fd_ = -1;
    }
  }
  // Closes the port and records the failure; the code is taken before the socket goes.
  ModbusStatus fail(ModbusStatus status, const char* prefix, const std::string& ending)
  {
    close();
    return setError(status, std::string(prefix) + endpoint() + "'. " + ending);
  }
  ModbusStatus connectFailure(int code)
  {
    return fail(StatusBadTcpConnect, "TCP. Error while connecting to '", ModbusErrorCodeMessage(code));
  }
  ModbusStatus connectTimeout() { return fail(StatusBadTcpConnect, "TCP. Error while connecting to '", "Timeout"); }
  ModbusStatus connected()
  {
    state = ModbusPortState::Ready;
    return StatusGood;
  }
  ModbusStatus pollConnect();
  void discardStaleBytes();
  ModbusStatus sendMore();
  ModbusStatus receiveMore();
  // Whether the bytes held form a whole frame; a frame that cannot fit fails the read.
  enum class FrameProgress { Whole, Partial, Overflow };
  FrameProgress frameProgress();

  int fd_ = -1;
  uint32_t lastTick_ = 0;
  uint16_t written_ = 0;
};

ModbusStatus ModbusTcpPortBasePrivatePosix::open()
{
  switch (state) {
    case ModbusPortState::Initial:
    case ModbusPortState::Closed:
      break;
    case ModbusPortState::Connecting:
      return pollConnect();
    default:
      if (isOpen() && !changed) {
        state = ModbusPortState::Ready;
        return StatusGood;
      }
      state = ModbusPortState::Closed;
  }
  if (fd_ >= 0) {
    if (isOpen() && !changed) {
      state = ModbusPortState::Ready;
      return StatusGood;
    }
    closeSocket();
  }
  changed = false;
  sockaddr_in address{};
  const int lookup = ModbusResolveIPv4(host, port, SOCK_STREAM, &address);
  if (lookup != 0)
    return setError(StatusBadTcpCreate, "TCP. Error while getting address info for '" + endpoint() + "'. " +
                                            ModbusLookupErrorMessage(lookup));
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0)
    return setError(StatusBadTcpCreate,
                    "TCP. Error while creating socket for '" + endpoint() + "'. " + ModbusErrorCodeMessage(errno));
  // One request is one segment: do not hold it back waiting for an acknowledgement.
  const int noDelay = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  lastTick_ = ModbusTickCount();
  state = ModbusPortState::Connecting;
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return connected();
  if (errno != EINPROGRESS && errno != EINTR)
    return connectFailure(errno);
  if (!blocking)
    return pollConnect();
  const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
  if (ready == 0)
    return connectTimeout();
  if (ready < 0)
    return connectFailure(errno);
  const int error = ModbusSocketError(fd_);
  if (error != 0)
    return connectFailure(error);
  return connected();
}

// A non-blocking connect in progress: a refusal is reported as soon as it is known.
ModbusStatus ModbusTcpPortBasePrivatePosix::pollConnect()
{
  pollfd waiter{fd_, POLLOUT, 0};
  const int ready = poll(&waiter, 1, 0);
  if (ready < 0 && errno != EINTR)
    return connectFailure(errno);
  if (ready > 0) {
    const int error = ModbusSocketError(fd_);
    if (error != 0)
      return connectFailure(error);
    return connected();
  }
  if (ModbusRemainingMs(lastTick_, timeout) == 0)
    return connectTimeout();
  return StatusProcessing;
}

// Bytes that came after an earlier answer (late or duplicated replies) must never pass as
// the answer to the next request.
void ModbusTcpPortBasePrivatePosix::discardStaleBytes()
{
  uint8_t scratch[256];
  while (recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
  }
}

ModbusStatus ModbusTcpPortBasePrivatePosix::write()
{
  switch (state) {
    case ModbusPortState::Writing:
    case ModbusPortState::WritingMore:
      return sendMore();
    case ModbusPortState::Ready:
    case ModbusPortState::BeginWrite:
      break;
    default:
      if (!isOpen())
        return setError(StatusBadTcpWrite, "Internal state error");
      state = ModbusPortState::Ready;
  }
  if (!frame->serverMode)
    discardStaleBytes();
  written_ = 0;
  lastTick_ = ModbusTickCount();
  state = ModbusPortState::Writing;
  return sendMore();
}

ModbusStatus ModbusTcpPortBasePrivatePosix::sendMore()
{
  while (written_ < frame->length) {
    const ssize_t n = send(fd_, frame->buffer.get() + written_, frame->length - written_, MSG_NOSIGNAL);
    if (n > 0) {
      written_ = static_cast<uint16_t>(written_ + n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN)
      return fail(StatusBadTcpWrite, "TCP. Error while writing to '", ModbusErrorCodeMessage(errno));
    if (!blocking) {
      if (ModbusRemainingMs(lastTick_, timeout) == 0)
        return fail(StatusBadTcpWrite, "TCP. Error while writing to '", "Timeout");
      return StatusProcessing;
    }
    const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
    if (ready == 0)
      return fail(StatusBadTcpWrite, "TCP. Error while writing to '", "Timeout");
    if (ready < 0)
      return fail(StatusBadTcpWrite, "TCP. Error while writing to '", ModbusErrorCodeMessage(errno));
  }
  state = ModbusPortState::Ready;
  return StatusGood;
}

ModbusStatus ModbusTcpPortBasePrivatePosix::read()
{
  switch (state) {
    case ModbusPortState::Reading:
    case ModbusPortState::ReadingMore:
      return receiveMore();
    case ModbusPortState::Ready:
    case ModbusPortState::BeginRead:
      break;
    default:
      if (!isOpen())
        return setError(StatusBadTcpRead, "Internal state error");
      state = ModbusPortState::Ready;
  }
  frame->length = 0;
  lastTick_ = ModbusTickCount();
  state = ModbusPortState::Reading;
  return receiveMore();
}

ModbusTcpPortBasePrivatePosix::FrameProgress ModbusTcpPortBasePrivatePosix::frameProgress()
{
  const int32_t size = frame->streamFrameSize();
  if (size == ModbusFramePrivate::kUnknownFrameSize)
    return frame->length == frame->capacity ? FrameProgress::Whole : FrameProgress::Partial;
  if (size > frame->capacity)
    return FrameProgress::Overflow;
  if (size > frame->length)
    return FrameProgress::Partial;
  // Anything after the frame is no part of this answer.
  frame->length = static_cast<uint16_t>(size);
  return FrameProgress::Whole;
}

ModbusStatus ModbusTcpPortBasePrivatePosix::receiveMore()
{
  for (;;) {
    if (blocking) {
      const int ready = ModbusWaitFor(fd_, POLLIN, lastTick_, timeout);
      // A blocking port reports its receive time-out as a system error, as callers expect.
      if (ready == 0)
        return fail(StatusBadTcpRead, "TCP. Error while reading from '", ModbusErrorCodeMessage(ETIMEDOUT));
      if (ready < 0)
        return fail(StatusBadTcpRead, "TCP. Error while reading from '", ModbusErrorCodeMessage(errno));
    }
    const ssize_t n = recv(fd_, frame->buffer.get() + frame->length, frame->capacity - frame->length, 0);
    if (n > 0) {
      frame->length = static_cast<uint16_t>(frame->length + n);
      switch (frameProgress()) {
        case FrameProgress::Whole:
          state = ModbusPortState::Ready;
          return StatusGood;
        case FrameProgress::Overflow:
          return fail(StatusBadReadBufferOverflow, "TCP. Error while reading from '", "Read buffer overflow");
        case FrameProgress::Partial:
          state = ModbusPortState::ReadingMore;
          continue;
      }
    }
    if (n == 0) {
      if (frame->serverMode) {
        close();
        return StatusUncertain;
      }
      return fail(StatusBadTcpRead, "TCP. Error while reading from '", "Remote connection closed");
    }
    if (errno == EINTR || (blocking && errno == EAGAIN))
      continue;
    if (errno != EAGAIN)
      return fail(StatusBadTcpRead, "TCP. Error while reading from '", ModbusErrorCodeMessage(errno));
    if (ModbusRemainingMs(lastTick_, timeout) == 0)
      return fail(StatusBadTcpReadTimeout, "TCP. Error while reading from '", "Timeout");
    return StatusProcessing;
  }
}

}  // namespace

ModbusNetPortPrivate* ModbusNewTcpPortPrivate(ModbusFramePrivate* frame, bool blocking)
{
  return new ModbusTcpPortBasePrivatePosix(frame, blocking);
}
