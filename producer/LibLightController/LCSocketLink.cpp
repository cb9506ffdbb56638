#include "LibLightController/LCSocketLink.h"

#include "LibLightController/LCDriverLink.h"
#include "LibLightController/LibLightController.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

int ConnectSocket() {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const char* pPath = LC_DriverSocketPath();
    if (strlen(pPath) >= sizeof address.sun_path) return -1;
    strcpy(address.sun_path, pPath);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

namespace {

// All bytes of the parts in one message where the socket takes them; the parts are used up.
bool SendParts(int fd, iovec* pPart, size_t nParts) {
    while (nParts > 0) {
        msghdr message = {};
        message.msg_iov = pPart;
        message.msg_iovlen = nParts;
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // What was sent leaves the parts, a partly sent one shortened.
        size_t nSent = static_cast<size_t>(n);
        while (nParts > 0 && nSent >= pPart->iov_len) {
            nSent -= pPart->iov_len;
            ++pPart;
            --nParts;
        }
        if (nParts > 0) {
            pPart->iov_base = static_cast<uint8_t*>(pPart->iov_base) + nSent;
            pPart->iov_len -= nSent;
        }
    }
    return true;
}

}  // namespace

bool LC_WireSendAll(int fd, const void* pHead, size_t nHeadSize, const void* pBody, size_t nBodySize) {
    iovec parts[2] = {{const_cast<void*>(pHead), nHeadSize}, {const_cast<void*>(pBody), nBodySize}};
    return SendParts(fd, parts, nBodySize > 0 ? 2 : 1);
}

int LC_WireReceiveAll(int fd, void* pData, size_t nSize, uint32_t nTimeoutMs) {
    uint8_t* p = static_cast<uint8_t*>(pData);
    while (nSize > 0) {
        // Bytes already there are taken at once; only an empty socket is waited for.
        const ssize_t n = recv(fd, p, nSize, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            nSize -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return LIBLC_ERROR_IO;
        pollfd waiter = {fd, POLLIN, 0};
        const int nReady = poll(&waiter, 1, nTimeoutMs == LC_WAIT_FOREVER ? -1 : static_cast<int>(nTimeoutMs));
        if (nReady < 0 && errno != EINTR) return LIBLC_ERROR_IO;
        if (nReady == 0) return LIBLC_ERROR_TIMEOUT;
    }
    return 0;
}

namespace {

// How long a following answer is asked for before the receiver sleeps: a few of the driver's
// turnarounds between two queued requests.
const int FOLLOWING_ANSWER_AWAKE_US = 50;

// A connection to the driver service and the receive time-out now set on it.
struct CONNECTION {
    int fd;
    uint32_t nWaitMs;
};

CONNECTION ConnectDriver() { return {ConnectSocket(), LC_WAIT_FOREVER}; }

// The answers on one connection, taken from the socket as many bytes at a time as have come, so a
// pair's second answer that came with the first costs no further call. Only answers to this side's
// requests come on a connection: nothing read ahead belongs to anyone else.
class CAnswerReader {
public:
    // Room for every answer still to come: headers and their largest bodies.
    CAnswerReader(CONNECTION& connection, size_t nCapacity)
        : m_connection(connection), m_buffer(new uint8_t[nCapacity]), m_nCapacity(nCapacity) {}

    // The next answer whole, its body (not more than nOutSize bytes) valid until the reader goes;
    // 0 or a library status.
    int Next(uint32_t nOutSize, uint32_t nTimeoutMs, LC_WIRE_RESPONSE& response, const uint8_t** ppBody) {
        // The driver itself ends a request at its time-out; the extra second covers the way back.
        const uint32_t nWait = nTimeoutMs == LC_WAIT_FOREVER ? LC_WAIT_FOREVER : nTimeoutMs + 1000;
        // An answer behind one just taken is on its way already: it is asked for awake a little
        // while, the processor offered to others meanwhile, which spares both sides a wake-up.
        if (m_nUsed > 0) AwaitAwake(sizeof response);
        int nRet = Fill(sizeof response, nWait);
        if (nRet != 0) return nRet;
        memcpy(&response, m_buffer.get() + m_nUsed, sizeof response);
        // An answer longer than the request can yield is the driver failing, not a size to believe.
        if (response.nOutSize > nOutSize) return LIBLC_ERROR_IO;
        if ((nRet = Fill(sizeof response + response.nOutSize, 5000)) != 0) return nRet;
        *ppBody = m_buffer.get() + m_nUsed + sizeof response;
        m_nUsed += sizeof response + response.nOutSize;
        return 0;
    }

private:
    void AwaitAwake(size_t nNeed) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(FOLLOWING_ANSWER_AWAKE_US);
        while (m_nHave - m_nUsed < nNeed && std::chrono::steady_clock::now() < end) {
            const ssize_t n = recv(m_connection.fd, m_buffer.get() + m_nHave, m_nCapacity - m_nHave, MSG_DONTWAIT);
            if (n > 0)
                m_nHave += static_cast<size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return;
            else
                sched_yield();
        }
    }

    // Until nNeed unused bytes are here. Each receive sleeps in the system until bytes come or the
    // wait is over: one call per wake-up, the wait kept on the connection between requests.
    int Fill(size_t nNeed, uint32_t nWaitMs) {
        while (m_nHave - m_nUsed < nNeed) {
            if (m_connection.nWaitMs != nWaitMs) {
                timeval wait = {};
                if (nWaitMs != LC_WAIT_FOREVER)
                    wait = {static_cast<time_t>(nWaitMs / 1000), static_cast<suseconds_t>(nWaitMs % 1000) * 1000};
                if (setsockopt(m_connection.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
                    return LIBLC_ERROR_IO;
                m_connection.nWaitMs = nWaitMs;
            }
            const ssize_t n = recv(m_connection.fd, m_buffer.get() + m_nHave, m_nCapacity - m_nHave, 0);
            if (n > 0)
                m_nHave += static_cast<size_t>(n);
            else if (n == 0)
                return LIBLC_ERROR_IO;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                return LIBLC_ERROR_TIMEOUT;
            else if (errno != EINTR)
                return LIBLC_ERROR_IO;
        }
        return 0;
    }

    CONNECTION& m_connection;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_nCapacity;
    size_t m_nHave = 0;
    size_t m_nUsed = 0;
};

// One connection per request in flight; idle ones are kept. A request is withdrawn by shutting
// its connection, which the driver sees as the request's cancellation.
class CSocketDriverLink : public ILCDriverLink {
public:
    ~CSocketDriverLink() override {
        for (const CONNECTION& idle : m_idle) close(idle.fd);
    }

    int ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) override {
        try {
            return ListInterfacesRead(interfaces);
        } catch (const std::bad_alloc&) {
            interfaces.clear();
            return LIBLC_ERROR_NO_MEM;
        }
    }

    int ListInterfacesRead(std::vector<LC_INTERFACE_INFO>& interfaces) {
        interfaces.clear();
        std::vector<uint8_t> out;
        uint32_t nReturned = 0;
        const int nRet = Exchange(LC_WIRE_LIST, 0, 0, nullptr, 0, out, 1 << 20, &nReturned, 5000, nullptr);
        // No driver service: no card.
        if (nRet == LIBLC_ERROR_NO_DEVICE) return 0;
        if (nRet != 0) return nRet;
        size_t nStart = 0;
        const std::string text(out.begin(), out.end());
        while (nStart < text.size()) {
            size_t nEnd = text.find('\n', nStart);
            if (nEnd == std::string::npos) nEnd = text.size();
            const std::string line = text.substr(nStart, nEnd - nStart);
            const size_t nTab1 = line.find('\t');
            const size_t nTab2 = line.find('\t', nTab1 + 1);
            if (nTab1 != std::string::npos && nTab2 != std::string::npos)
                interfaces.push_back({line.substr(0, nTab1), line.substr(nTab1 + 1, nTab2 - nTab1 - 1),
                                      static_cast<uint32_t>(strtoul(line.c_str() + nTab2 + 1, nullptr, 10))});
            nStart = nEnd + 1;
        }
        return static_cast<int>(interfaces.size());
    }

    int Open(const char* pPath, LC_HANDLE* phDevice) override {
        std::vector<uint8_t> out;
        uint32_t nReturned = 0;
        const int nRet = Exchange(LC_WIRE_OPEN, 0, 0, pPath, static_cast<uint32_t>(strlen(pPath)), out, 8, &nReturned,
                                  5000, nullptr);
        if (nRet != 0) return nRet;
        if (out.size() != 8) return LIBLC_ERROR_IO;
        int64_t nHandle = 0;
        memcpy(&nHandle, out.data(), 8);
        *phDevice = static_cast<LC_HANDLE>(nHandle);
        return 0;
    }

    void Close(LC_HANDLE hDevice) override {
        std::vector<uint8_t> out;
        uint32_t nReturned = 0;
        Exchange(LC_WIRE_CLOSE, 0, hDevice, nullptr, 0, out, 0, &nReturned, 5000, nullptr);
    }

    // The request's bytes are copied before anything is sent: without the memory for them the
    // request fails whole.
    int Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut, uint32_t nOutSize,
                uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) override {
        try {
            return ControlCopied(hDevice, nCode, pIn, nInSize, pOut, nOutSize, pnReturned, nTimeoutMs, pRequest);
        } catch (const std::bad_alloc&) {
            return LIBLC_ERROR_NO_MEM;
        }
    }

    int Cancel(LC_HANDLE, LC_IO_REQUEST* pRequest) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto found = m_pending.find(pRequest);
        if (found == m_pending.end()) return LIBLC_ERROR_NOT_FOUND;
        pRequest->bCancelled = true;
        shutdown(found->second, SHUT_RDWR);
        return 0;
    }

    void ControlPair(LC_HANDLE hDevice, LC_CONTROL_CALL& first, LC_CONTROL_CALL& second) override {
        try {
            ControlPairCopied(hDevice, first, second);
        } catch (const std::bad_alloc&) {
            first.nStatus = LIBLC_ERROR_NO_MEM;
            second.nStatus = LIBLC_ERROR_CANCELED;
        }
    }

    void ForkPrepare() { m_mutex.lock(); }
    void ForkParent() { m_mutex.unlock(); }
    void ForkChild() {
        // Closing the child's copies leaves the parent's connections open.
        for (const CONNECTION& idle : m_idle) close(idle.fd);
        m_idle.clear();
        m_pending.clear();
        m_mutex.unlock();
    }

private:
    // A control request as it goes on the wire. Transfers name a buffer in this process: its bytes
    // travel with the request (write) or come back with the answer (read) in its place.
    struct WIRE_CONTROL {
        LC_WIRE_REQUEST header;
        std::vector<uint8_t> in;
        uint8_t* pTarget;
        uint32_t nExpect;
    };

    static WIRE_CONTROL ToWire(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                               uint32_t nOutSize, uint32_t nTimeoutMs) {
        WIRE_CONTROL wire = {
            {},
            std::vector<uint8_t>(static_cast<const uint8_t*>(pIn), static_cast<const uint8_t*>(pIn) + nInSize),
            static_cast<uint8_t*>(pOut),
            nOutSize};
        if ((nCode == LC_IOCTL_WRITE || nCode == LC_IOCTL_READ) && nInSize >= LC_TRANSFER_RECORD_SIZE) {
            uint32_t nLength = 0;
            uint64_t nAddress = 0;
            memcpy(&nLength, wire.in.data() + 4, 4);
            memcpy(&nAddress, wire.in.data() + 8, 8);
            uint8_t* pBuffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(nAddress));
            if (nCode == LC_IOCTL_WRITE)
                wire.in.insert(wire.in.end(), pBuffer, pBuffer + nLength);
            else {
                wire.pTarget = pBuffer;
                wire.nExpect = nLength;
            }
        }
        wire.header = {
            LC_WIRE_CONTROL, nCode, static_cast<int64_t>(hDevice), nTimeoutMs, static_cast<uint32_t>(wire.in.size()),
            wire.nExpect,    0};
        return wire;
    }

    static WIRE_CONTROL ToWire(LC_HANDLE hDevice, const LC_CONTROL_CALL& call) {
        return ToWire(hDevice, call.nCode, call.pIn, call.nInSize, call.pOut, call.nOutSize, call.nTimeoutMs);
    }

    static void Deliver(const WIRE_CONTROL& wire, const uint8_t* pBody, size_t nSize) {
        if (nSize > 0 && wire.pTarget != nullptr)
            memcpy(wire.pTarget, pBody, nSize < wire.nExpect ? nSize : wire.nExpect);
    }

    int ControlCopied(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                      uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) {
        const WIRE_CONTROL wire = ToWire(hDevice, nCode, pIn, nInSize, pOut, nOutSize, nTimeoutMs);
        std::vector<uint8_t> out;
        const int nRet = Exchange(LC_WIRE_CONTROL, nCode, hDevice, wire.in.data(), wire.header.nInSize, out,
                                  wire.nExpect, pnReturned, nTimeoutMs, pRequest);
        if (nRet == 0) Deliver(wire, out.data(), out.size());
        return nRet;
    }

    void ControlPairCopied(LC_HANDLE hDevice, LC_CONTROL_CALL& first, LC_CONTROL_CALL& second) {
        WIRE_CONTROL wire[2] = {ToWire(hDevice, first), ToWire(hDevice, second)};
        LC_CONTROL_CALL* calls[2] = {&first, &second};
        bool bReused = false;
        if (PairOn(TakeConnection(&bReused), wire, calls) && bReused) PairOn(ConnectDriver(), wire, calls);
    }

    // Both requests go out in one message and their answers are taken in turn. True when the
    // connection broke before the first answer, so that a fresh one may be tried.
    bool PairOn(CONNECTION connection, WIRE_CONTROL (&wire)[2], LC_CONTROL_CALL* (&calls)[2]) {
        const int fd = connection.fd;
        for (LC_CONTROL_CALL* pCall : calls) {
            pCall->nStatus = LIBLC_ERROR_CANCELED;
            pCall->nReturned = 0;
            pCall->nElapsedMs = 0;
        }
        if (fd < 0) {
            calls[0]->nStatus = LIBLC_ERROR_NO_DEVICE;
            return false;
        }
        iovec parts[4] = {{&wire[0].header, sizeof(LC_WIRE_REQUEST)},
                          {wire[0].in.data(), wire[0].in.size()},
                          {&wire[1].header, sizeof(LC_WIRE_REQUEST)},
                          {wire[1].in.data(), wire[1].in.size()}};
        const auto start = std::chrono::steady_clock::now();
        if (!SendParts(fd, parts, 4)) {
            close(fd);
            calls[0]->nStatus = LIBLC_ERROR_IO;
            return true;
        }
        CAnswerReader answers(connection, 2 * sizeof(LC_WIRE_RESPONSE) + wire[0].nExpect + wire[1].nExpect);
        for (int i = 0; i < 2; ++i) {
            LC_WIRE_RESPONSE response = {};
            const uint8_t* pBody = nullptr;
            const int nRet = answers.Next(wire[i].nExpect, calls[i]->nTimeoutMs, response, &pBody);
            if (nRet != 0) {
                close(fd);
                calls[i]->nStatus = nRet;
                return i == 0 && nRet == LIBLC_ERROR_IO;
            }
            calls[i]->nStatus = response.nStatus;
            calls[i]->nReturned = response.nReturned;
            calls[i]->nElapsedMs = LC_ElapsedMs(start);
            if (response.nStatus == 0) Deliver(wire[i], pBody, response.nOutSize);
            // Closing the connection withdraws the second request: the driver sees its cancellation.
            if (i == 0 && (response.nStatus != 0 || response.nReturned == 0)) {
                shutdown(fd, SHUT_RDWR);
                close(fd);
                return false;
            }
        }
        KeepIdle(connection);
        return false;
    }

    void KeepIdle(const CONNECTION& connection) {
        try {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_idle.push_back(connection);
        } catch (const std::bad_alloc&) {
            close(connection.fd);
        }
    }

    // An idle connection to the current driver path, or a new one; bReused tells which.
    CONNECTION TakeConnection(bool* pbReused) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_path != LC_DriverSocketPath()) {
                for (const CONNECTION& idle : m_idle) close(idle.fd);
                m_idle.clear();
                m_path = LC_DriverSocketPath();
            }
            if (!m_idle.empty()) {
                const CONNECTION connection = m_idle.back();
                m_idle.pop_back();
                *pbReused = true;
                return connection;
            }
        }
        *pbReused = false;
        return ConnectDriver();
    }

    // A kept connection may have outlived a restart of the driver service: one fresh try then.
    int Exchange(uint32_t nOp, uint32_t nCode, LC_HANDLE hDevice, const void* pIn, uint32_t nInSize,
                 std::vector<uint8_t>& out, uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs,
                 LC_IO_REQUEST* pRequest) {
        bool bReused = false;
        const CONNECTION connection = TakeConnection(&bReused);
        if (connection.fd < 0) return LIBLC_ERROR_NO_DEVICE;
        const int nRet =
            ExchangeOn(connection, nOp, nCode, hDevice, pIn, nInSize, out, nOutSize, pnReturned, nTimeoutMs, pRequest);
        if (nRet != LIBLC_ERROR_IO || !bReused) return nRet;
        const CONNECTION fresh = ConnectDriver();
        if (fresh.fd < 0) return LIBLC_ERROR_NO_DEVICE;
        return ExchangeOn(fresh, nOp, nCode, hDevice, pIn, nInSize, out, nOutSize, pnReturned, nTimeoutMs, pRequest);
    }

    int ExchangeOn(CONNECTION connection, uint32_t nOp, uint32_t nCode, LC_HANDLE hDevice, const void* pIn,
                   uint32_t nInSize, std::vector<uint8_t>& out, uint32_t nOutSize, uint32_t* pnReturned,
                   uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) {
        const int fd = connection.fd;
        if (pRequest != nullptr) {
            std::lock_guard<std::mutex> guard(m_mutex);
            try {
                m_pending[pRequest] = fd;
            } catch (const std::bad_alloc&) {
                close(fd);
                return LIBLC_ERROR_NO_MEM;
            }
            pRequest->bCancelled = false;
            pRequest->bPending = true;
        }
        LC_WIRE_REQUEST request = {nOp, nCode, static_cast<int64_t>(hDevice), nTimeoutMs, nInSize, nOutSize, 0};
        LC_WIRE_RESPONSE response = {};
        int nRet = LC_WireSendAll(fd, &request, sizeof request, pIn, nInSize) ? 0 : LIBLC_ERROR_IO;
        if (nRet == 0) {
            try {
                CAnswerReader answer(connection, sizeof response + nOutSize);
                const uint8_t* pBody = nullptr;
                nRet = answer.Next(nOutSize, nTimeoutMs, response, &pBody);
                if (nRet == 0) out.assign(pBody, pBody + response.nOutSize);
            } catch (const std::bad_alloc&) {
                nRet = LIBLC_ERROR_NO_MEM;
            }
        }
        bool bCancelled = false;
        if (pRequest != nullptr) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_pending.erase(pRequest);
            pRequest->bPending = false;
            bCancelled = pRequest->bCancelled;
        }
        if (nRet != 0 || bCancelled) {
            close(fd);
            return bCancelled ? LIBLC_ERROR_CANCELED : nRet;
        }
        KeepIdle(connection);
        *pnReturned = response.nReturned;
        return response.nStatus;
    }

    std::mutex m_mutex;
    std::string m_path;
    std::vector<CONNECTION> m_idle;
    std::map<LC_IO_REQUEST*, int> m_pending;
};

}  // namespace

const char* LC_DriverSocketPath() {
    const char* pPath = getenv("NIVRA_LC_DRIVER_SOCKET");
    return pPath != nullptr && pPath[0] != '\0' ? pPath : "/run/nivra-lc/driver.sock";
}

namespace {

CSocketDriverLink& SocketLink() {
    static CSocketDriverLink link;
    return link;
}

}  // namespace

ILCDriverLink* LC_SystemDriverLink() { return &SocketLink(); }

void LC_SocketLinkForkPrepare() { SocketLink().ForkPrepare(); }

void LC_SocketLinkForkParent() { SocketLink().ForkParent(); }

void LC_SocketLinkForkChild() { SocketLink().ForkChild(); }
