#include <netinet/in.h>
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

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Datagrams to and from host:port. The socket stays non-blocking; a blocking port waits
// inside the call with poll. As a client it takes answers only from the address it sent to.
class ModbusUdpPortBasePrivatePosix final : public ModbusNetPortPrivate {
public:
  ModbusUdpPortBasePrivatePosix(ModbusFramePrivate* frame, bool blocking) : ModbusNetPortPrivate(frame, blocking) {}
  ~ModbusUdpPortBasePrivatePosix() override { closeSocket(); }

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
  ModbusStatus fail(ModbusStatus status, const char* prefix, const std::string& ending)
  {
    close();
    return setError(status, std::string(prefix) + endpoint() + "'. " + ending);
  }
  ModbusStatus readTimeout()
  {
    state = ModbusPortState::Ready;
    return setError(StatusBadUdpReadTimeout, "UDP. Error while reading from '" + endpoint() + "'. Timeout");
  }
  ModbusStatus openSocket();
  void discardStaleDatagrams();
  ModbusStatus sendFrame();
  ModbusStatus receiveFrame();

  int fd_ = -1;
  uint32_t lastTick_ = 0;
  sockaddr_in peer_{};
};

ModbusStatus ModbusUdpPortBasePrivatePosix::open()
{
  switch (state) {
    case ModbusPortState::Initial:
    case ModbusPortState::Connecting:
    case ModbusPortState::Closed:
      break;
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
  return openSocket();
}

ModbusStatus ModbusUdpPortBasePrivatePosix::openSocket()
{
  if (!frame->serverMode) {
    const int lookup = ModbusResolveIPv4(host, port, SOCK_DGRAM, &peer_);
    if (lookup != 0)
      return setError(StatusBadUdpCreate, "UDP. Error while getting address info for '" + endpoint() + "'. " +
                                              ModbusLookupErrorMessage(lookup));
  }
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd_ < 0)
    return setError(StatusBadUdpCreate,
                    "UDP. Error while creating socket for '" + endpoint() + "'. " + ModbusErrorCodeMessage(errno));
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
void ModbusUdpPortBasePrivatePosix::discardStaleDatagrams()
{
  uint8_t scratch[1];
  while (recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
  }
}

ModbusStatus ModbusUdpPortBasePrivatePosix::write()
{
  switch (state) {
    case ModbusPortState::Writing:
    case ModbusPortState::WritingMore:
      return sendFrame();
    case ModbusPortState::Ready:
    case ModbusPortState::BeginWrite:
      break;
    default:
      if (!isOpen())
        return setError(StatusBadUdpWrite, "Internal state error");
      state = ModbusPortState::Ready;
  }
  if (!frame->serverMode)
    discardStaleDatagrams();
  lastTick_ = ModbusTickCount();
  state = ModbusPortState::Writing;
  return sendFrame();
}

ModbusStatus ModbusUdpPortBasePrivatePosix::sendFrame()
{
  for (;;) {
    const ssize_t n = sendto(fd_, frame->buffer.get(), frame->length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
    if (n >= 0) {
      state = ModbusPortState::Ready;
      return StatusGood;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN)
      return fail(StatusBadUdpWrite, "UDP. Error while writing to '", ModbusErrorCodeMessage(errno));
    if (!blocking) {
      if (ModbusRemainingMs(lastTick_, timeout) == 0)
        return fail(StatusBadUdpWrite, "UDP. Error while writing to '", "Timeout");
      return StatusProcessing;
    }
    const int ready = ModbusWaitFor(fd_, POLLOUT, lastTick_, timeout);
    if (ready == 0)
      return fail(StatusBadUdpWrite, "UDP. Error while writing to '", "Timeout");
    if (ready < 0)
      return fail(StatusBadUdpWrite, "UDP. Error while writing to '", ModbusErrorCodeMessage(errno));
  }
}

ModbusStatus ModbusUdpPortBasePrivatePosix::read()
{
  switch (state) {
    case ModbusPortState::Reading:
    case ModbusPortState::ReadingMore:
      return receiveFrame();
    case ModbusPortState::Ready:
    case ModbusPortState::BeginRead:
      break;
    default:
      if (!isOpen())
        return setError(StatusBadUdpRead, "Internal state error");
      state = ModbusPortState::Ready;
  }
  frame->length = 0;
  lastTick_ = ModbusTickCount();
  state = ModbusPortState::Reading;
  return receiveFrame();
}

ModbusStatus ModbusUdpPortBasePrivatePosix::receiveFrame()
{
  for (;;) {
    if (blocking) {
      const int ready = ModbusWaitFor(fd_, POLLIN, lastTick_, timeout);
      // A blocking port reports its receive time-out as a system error, as callers expect.
      if (ready == 0)
        return fail(StatusBadUdpRead, "UDP. Error while reading from '", ModbusErrorCodeMessage(ETIMEDOUT));
      if (ready < 0)
        return fail(StatusBadUdpRead, "UDP. Error while reading from '", ModbusErrorCodeMessage(errno));
    }
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC gives the datagram's real size, so a frame too long for the buffer is seen.
    const ssize_t n = recvfrom(fd_, frame->buffer.get(), frame->capacity, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (n >= 0) {
      if (!frame->serverMode && !SameAddress(sender, peer_))
        continue;
      if (frame->serverMode)
        peer_ = sender;
      if (n > frame->capacity) {
        state = ModbusPortState::Ready;
        return setError(StatusBadReadBufferOverflow,
                        "UDP. Error while reading from '" + endpoint() + "'. Read buffer overflow");
      }
      if (n == 0) {
        if (frame->serverMode) {
          close();
          return StatusUncertain;
        }
        return fail(StatusBadUdpRead, "UDP. Error while reading from '", "Remote connection closed");
      }
      frame->length = static_cast<uint16_t>(n);
      state = ModbusPortState::Ready;
      return StatusGood;
    }
    if (errno == EINTR || (blocking && errno == EAGAIN))
      continue;
    if (errno != EAGAIN)
      return fail(StatusBadUdpRead, "UDP. Error while reading from '", ModbusErrorCodeMessage(errno));
    if (ModbusRemainingMs(lastTick_, timeout) == 0)
      return readTimeout();
    return StatusProcessing;
  }
}

}  // namespace

ModbusNetPortPrivate* ModbusNewUdpPortPrivate(ModbusFramePrivate* frame, bool blocking)
{
  return new ModbusUdpPortBasePrivatePosix(frame, blocking);
}
