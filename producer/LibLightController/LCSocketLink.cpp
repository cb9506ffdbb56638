#include "LibLightController/LCSocketLink.h"

#include "LibLightController/LCDriverLink.h"
#include "LibLightController/LCRequestBound.h"
#include "LibLightController/LibLightController.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The end of a wait on the driver service.
class CDeadline {
public:
    explicit CDeadline(uint32_t nWaitMs)
        : m_bForever(nWaitMs == LC_WAIT_FOREVER),
          m_end(Clock::now() + std::chrono::milliseconds(m_bForever ? 0 : nWaitMs)) {}

    // Whole milliseconds left, rounded up; LC_WAIT_FOREVER without an end; 0 once it has passed.
    uint32_t LeftMs() const {
        if (m_bForever) return LC_WAIT_FOREVER;
        const auto nLeftUs = std::chrono::duration_cast<std::chrono::microseconds>(m_end - Clock::now()).count();
        return nLeftUs <= 0 ? 0 : static_cast<uint32_t>((nLeftUs + 999) / 1000);
    }

    // The same as poll() takes it.
    int PollMs() const {
        const uint32_t nLeft = LeftMs();
        return nLeft == LC_WAIT_FOREVER ? -1 : static_cast<int>(std::min<uint32_t>(nLeft, INT_MAX));
    }

private:
    bool m_bForever;
    Clock::time_point m_end;
};

// All bytes of the parts, as few messages as the socket takes, within the deadline; the parts are
// used up. 0, -7 when the socket took no more in time, -1 when the connection broke. *pbStarted
// tells whether any byte went: a message sent in part leaves the connection unusable.
int SendParts(int fd, iovec* pPart, size_t nParts, const CDeadline& deadline, bool* pbStarted) {
    *pbStarted = false;
    while (nParts > 0) {
        msghdr message = {};
        message.msg_iov = pPart;
        message.msg_iovlen = nParts;
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The other side takes no more for now: a service that stopped reading.
            pollfd waiter = {fd, POLLOUT, 0};
            const int nReady = poll(&waiter, 1, deadline.PollMs());
            if (nReady == 0) return LIBLC_ERROR_TIMEOUT;
            if (nReady < 0 && errno != EINTR) return LIBLC_ERROR_IO;
            continue;
        }
        if (n <= 0) return LIBLC_ERROR_IO;
        *pbStarted = true;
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
    return 0;
}

}  // namespace

bool LC_WireRequestOpens(uint32_t nOp, uint32_t nCode) {
    return nOp == LC_WIRE_OPEN || (nOp == LC_WIRE_CONTROL && nCode == LC_IOCTL_OPEN_CHANNEL);
}

bool LC_WireSendAll(int fd, const void* pData, size_t nSize) {
    iovec part = {const_cast<void*>(pData), nSize};
    bool bStarted = false;
    return SendParts(fd, &part, 1, CDeadline(LC_WAIT_FOREVER), &bStarted) == 0;
}

namespace {

// The driver ends a transfer at its time-out itself; its answer is given this long to come back.
const uint32_t TRANSFER_ANSWER_WAY_MS = 1000;
// Between two tries to reach a driver service whose queue of new connections is full.
const uint32_t CONNECT_RETRY_MS = 10;
// A receive may wait this much past a request's deadline rather than have its time-out set anew.
const uint32_t RECEIVE_WAIT_SLACK_MS = 5;
// No request of this side is answered with more (the card list is asked with this limit).
const uint32_t MAX_ANSWER_BODY = 1u << 20;

// A request whose caller stopped waiting for its answer, as much of it as giving back what its
// late success holds needs: the channel open's port, a channel's address being its port and number.
struct OWED {
    uint32_t nOp = 0;
    uint32_t nCode = 0;
    int64_t nHandle = 0;
    uint16_t nPort = 0;
};

// What a late success holds in the driver until this side gives it back: a handle, or a channel
// open on one.
struct HELD {
    LC_HANDLE hDevice = LC_INVALID_HANDLE;
    bool bChannel = false;
    uint32_t nChannelAddress = 0;
};

bool Holds(const OWED& request) { return LC_WireRequestOpens(request.nOp, request.nCode); }

// What the answer to the request holds in the driver; nothing unless it succeeded with its record.
std::optional<HELD> HeldBy(const OWED& request, const LC_WIRE_RESPONSE& answer, const uint8_t* pBody) {
    if (!Holds(request) || answer.nStatus != 0) return std::nullopt;
    if (request.nOp == LC_WIRE_OPEN) {
        if (answer.nOutSize != 8) return std::nullopt;
        int64_t nHandle = 0;
        memcpy(&nHandle, pBody, 8);
        return HELD{static_cast<LC_HANDLE>(nHandle), false, 0};
    }
    if (answer.nOutSize < LC_OPEN_CHANNEL_RESULT_SIZE) return std::nullopt;
    const uint32_t nChannel = pBody[0] | (pBody[1] << 8);
    return HELD{static_cast<LC_HANDLE>(request.nHandle), true, request.nPort | (nChannel << 16)};
}

// Adds what a late success holds to held: nRet, or -11 without the memory for it.
int Note(std::vector<HELD>& held, const HELD& late, int nRet) {
    try {
        held.push_back(late);
        return nRet;
    } catch (const std::bad_alloc&) {
        return LIBLC_ERROR_NO_MEM;
    }
}

// A connection to the driver service: the receive time-out now set on it, and the requests whose
// answers are still to come on it though their callers stopped waiting. The service answers a
// connection's requests in order, so those are taken and dropped before the next request's own:
// a connection outlives a request that timed out, and a service that stopped answering is not
// sent a new connection for each.
struct CONNECTION {
    int fd = -1;
    uint32_t nWaitMs = LC_WAIT_FOREVER;
    std::vector<OWED> owed;
};

// How long a request may take in all, connecting included: a transfer its time-out and the way
// back of the answer with which the driver ends it; every other request its time-out.
uint32_t RequestWaitMs(uint32_t nOp, uint32_t nCode, uint32_t nTimeoutMs) {
    const bool bTransfer = nOp == LC_WIRE_CONTROL && (nCode == LC_IOCTL_READ || nCode == LC_IOCTL_WRITE);
    if (!bTransfer || nTimeoutMs == LC_WAIT_FOREVER) return nTimeoutMs;
    return nTimeoutMs < LC_WAIT_FOREVER - 1 - TRANSFER_ANSWER_WAY_MS ? nTimeoutMs + TRANSFER_ANSWER_WAY_MS
                                                                     : LC_WAIT_FOREVER - 1;
}

// What a connect that failed at once tells: nothing listening at the path is no driver service, and
// so no card; anything else is a failure to reach the service, said as such.
int ConnectFailure(int nError) {
    switch (nError) {
    case ENOENT:
    case ENOTDIR:
    case ECONNREFUSED: return LIBLC_ERROR_NO_DEVICE;
    case EACCES:
    case EPERM: return LIBLC_ERROR_ACCESS;
    case ENOMEM:
    case ENOBUFS: return LIBLC_ERROR_NO_MEM;
    default: return LIBLC_ERROR_IO;
    }
}

// A request that ended without the driver's answer, for a reason of the way to the driver or of
// this side: the caller learns nothing of the card from it. A missing service, once NoServiceFor
// has told it from a broken way, is an answer (no card), and a cancel is the caller's own.
bool FailedOnTheWay(int nRet, bool bAnswered) {
    if (nRet == LIBLC_ERROR_NO_MEM) return true;
    return !bAnswered && nRet != 0 && nRet != LIBLC_ERROR_NO_DEVICE && nRet != LIBLC_ERROR_CANCELED;
}

// A missing service answers the card list alone: no card. Every other request is made on what a
// service listed, and finding none there now means the service went away on the way.
int NoServiceFor(uint32_t nOp, int nRet, bool bAnswered) {
    return nOp != LC_WIRE_LIST && nRet == LIBLC_ERROR_NO_DEVICE && !bAnswered ? LIBLC_ERROR_IO : nRet;
}

// The answers on one connection, taken from the socket as many bytes at a time as have come. Only
// answers to this side's requests come on a connection: nothing read ahead belongs to anyone else.
class CAnswerReader {
public:
    // Room for every answer still to come: headers and their largest bodies. Register-sized answers
    // fit the reader itself; only larger ones take memory of their own.
    CAnswerReader(CONNECTION& connection, size_t nCapacity)
        : m_connection(connection),
          m_heap(nCapacity > sizeof m_inline ? new uint8_t[nCapacity] : nullptr),
          m_buffer(m_heap ? m_heap.get() : m_inline),
          m_nCapacity(nCapacity) {}
    CAnswerReader(const CAnswerReader&) = delete;
    CAnswerReader& operator=(const CAnswerReader&) = delete;

    // Drops the answers owed to requests that timed out before on this connection; 0 or a status.
    // Only their bytes are taken: what follows them is the next request's. What a late success
    // holds in the driver is added to held, for the caller to give back.
    int SkipOwed(const CDeadline& deadline, std::vector<HELD>& held) {
        while (!m_connection.owed.empty()) {
            while (m_nHave < sizeof(LC_WIRE_RESPONSE)) {
                const int nRet = Receive(sizeof(LC_WIRE_RESPONSE) - m_nHave, deadline);
                if (nRet != 0) return nRet;
            }
            LC_WIRE_RESPONSE response;
            memcpy(&response, m_buffer, sizeof response);
            if (response.nOutSize > MAX_ANSWER_BODY) return LIBLC_ERROR_IO;
            // The start of the body: a handle or a channel's record.
            uint8_t record[LC_OPEN_CHANNEL_RESULT_SIZE] = {};
            m_nSkip = response.nOutSize;
            m_nHave = 0;
            while (m_nSkip > 0) {
                const int nRet = Receive(std::min(m_nSkip, m_nCapacity), deadline);
                if (nRet != 0) return nRet;
                const size_t nAt = response.nOutSize - m_nSkip;
                if (nAt < sizeof record) memcpy(record + nAt, m_buffer, std::min(m_nHave, sizeof record - nAt));
                m_nSkip -= m_nHave;
                m_nHave = 0;
            }
            const std::optional<HELD> late = HeldBy(m_connection.owed.front(), response, record);
            m_connection.owed.erase(m_connection.owed.begin());
            if (late && Note(held, *late, 0) != 0) return LIBLC_ERROR_NO_MEM;
        }
        return 0;
    }

    // The next answer whole, its body (not more than nOutSize bytes) valid until the reader goes;
    // 0 or a library status.
    int Next(uint32_t nOutSize, const CDeadline& deadline, LC_WIRE_RESPONSE& response, const uint8_t** ppBody) {
        int nRet = Fill(sizeof response, deadline);
        if (nRet != 0) return nRet;
        memcpy(&response, m_buffer + m_nUsed, sizeof response);
        // An answer longer than the request can yield is the driver failing, not a size to believe.
        if (response.nOutSize > nOutSize) return LIBLC_ERROR_IO;
        if ((nRet = Fill(sizeof response + response.nOutSize, deadline)) != 0) return nRet;
        *ppBody = m_buffer + m_nUsed + sizeof response;
        m_nUsed += sizeof response + response.nOutSize;
        return 0;
    }

    // Nothing of an unfinished answer has been taken: the connection's stream stands at the start
    // of the next answer.
    bool BetweenAnswers() const { return m_nHave == m_nUsed && m_nSkip == 0; }

private:
    // Until nNeed unused bytes are here.
    int Fill(size_t nNeed, const CDeadline& deadline) {
        while (m_nHave - m_nUsed < nNeed) {
            const int nRet = Receive(m_nCapacity - m_nHave, deadline);
            if (nRet != 0) return nRet;
        }
        return 0;
    }

    // One receive of at most nMax bytes: it sleeps in the system until bytes come or the deadline
    // passes, one call per wake-up. The connection keeps its receive time-out between requests,
    // and the first receive of each asks for the request's whole wait: set once, not per request,
    // and kept while it outlasts what is left by no more than a few milliseconds.
    int Receive(size_t nMax, const CDeadline& deadline) {
        const uint32_t nLeft = deadline.LeftMs();
        if (nLeft == 0) return LIBLC_ERROR_TIMEOUT;
        if (m_connection.nWaitMs < nLeft || m_connection.nWaitMs - nLeft > RECEIVE_WAIT_SLACK_MS) {
            timeval wait = {};
            if (nLeft != LC_WAIT_FOREVER)
                wait = {static_cast<time_t>(nLeft / 1000), static_cast<suseconds_t>(nLeft % 1000) * 1000};
            if (setsockopt(m_connection.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return LIBLC_ERROR_IO;
            m_connection.nWaitMs = nLeft;
        }
        const ssize_t n = recv(m_connection.fd, m_buffer + m_nHave, nMax, 0);
        if (n > 0) {
            m_nHave += static_cast<size_t>(n);
            return 0;
        }
        if (n == 0) return LIBLC_ERROR_IO;
        // A time-out of the receive is the deadline's, to within its rounding: the next turn tells.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return LIBLC_ERROR_IO;
    }

    CONNECTION& m_connection;
    uint8_t m_inline[2048];
    std::unique_ptr<uint8_t[]> m_heap;
    uint8_t* m_buffer;
    size_t m_nCapacity;
    size_t m_nHave = 0;
    size_t m_nUsed = 0;
    // Bytes of an owed answer's body still to drop.
    size_t m_nSkip = 0;
};

// A request's input as it goes on the wire: its own bytes, then a write's data behind them, each
// sent from where the caller holds it.
struct WIRE_BODY {
    const void* pIn = nullptr;
    uint32_t nInSize = 0;
    const void* pData = nullptr;
    uint32_t nDataSize = 0;
};

// A request's header and the non-empty parts of its body, from pParts on; how many parts they take.
size_t RequestParts(const LC_WIRE_REQUEST& header, const WIRE_BODY& body, iovec* pParts) {
    size_t nParts = 0;
    pParts[nParts++] = {const_cast<LC_WIRE_REQUEST*>(&header), sizeof header};
    if (body.nInSize > 0) pParts[nParts++] = {const_cast<void*>(body.pIn), body.nInSize};
    if (body.nDataSize > 0) pParts[nParts++] = {const_cast<void*>(body.pData), body.nDataSize};
    return nParts;
}

// One connection per request in flight; idle ones are kept, and so are those whose requests timed
// out. A request still connecting is cancelled through its flag; one on its connection by
// closing the connection's sending side, which the driver sees as the request's cancellation and
// answers: the answer, data or the cancellation, is still taken, so nothing of it stays in the
// driver for a later request of the channel. An open that timed out and succeeded later is given
// back by the request that takes its answer: no caller holds that handle or channel.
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
        const int nRet = Exchange(LC_WIRE_LIST, 0, 0, {}, out, MAX_ANSWER_BODY, &nReturned, 5000, nullptr);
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
        const int nRet = Exchange(LC_WIRE_OPEN, 0, 0, {pPath, static_cast<uint32_t>(strlen(pPath))}, out, 8, &nReturned,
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
        Exchange(LC_WIRE_CLOSE, 0, hDevice, {}, out, 0, &nReturned, 5000, nullptr);
    }

    // A request this side lacks the memory for fails whole.
    int Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut, uint32_t nOutSize,
                uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) override {
        try {
            return ControlCopied(hDevice, nCode, pIn, nInSize, pOut, nOutSize, pnReturned, nTimeoutMs, pRequest);
        } catch (const std::bad_alloc&) {
            return LIBLC_ERROR_NO_MEM;
        }
    }

    // Waits until the request has ended: at most the way back of the driver's answer to the
    // cancellation (less within a request bound whose driver stopped answering: then not at all),
    // after which the connection is shut whole and the request ends without its answer.
    int Cancel(LC_HANDLE, LC_IO_REQUEST* pRequest) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto found = m_pending.find(pRequest);
        if (found == m_pending.end()) return LIBLC_ERROR_NOT_FOUND;
        pRequest->bCancelled = true;
        if (found->second >= 0) shutdown(found->second, SHUT_WR);
        m_cancelled.notify_all();
        const auto ended = [this, pRequest] { return m_pending.count(pRequest) == 0; };
        const uint32_t nWaitMs = CLCRequestBound::AllowedMs(TRANSFER_ANSWER_WAY_MS);
        if (m_ended.wait_for(lock, std::chrono::milliseconds(nWaitMs), ended)) return 0;
        CLCRequestBound::NoteUnanswered();
        found = m_pending.find(pRequest);
        if (found != m_pending.end() && found->second >= 0) shutdown(found->second, SHUT_RDWR);
        m_ended.wait(lock, ended);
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
        for (int fd : m_busy) close(fd);
        m_busy.clear();
        m_pending.clear();
        // Threads of the parent may wait on them: the child's are made anew.
        new (&m_cancelled) std::condition_variable;
        new (&m_ended) std::condition_variable;
        m_mutex.unlock();
    }

private:
    // A control request as it goes on the wire. Transfers name a buffer in this process: its bytes
    // travel with the request (write) or come back with the answer (read) in its place.
    struct WIRE_CONTROL {
        LC_WIRE_REQUEST header;
        WIRE_BODY body;
        uint8_t* pTarget;
        uint32_t nExpect;
    };

    static WIRE_CONTROL ToWire(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                               uint32_t nOutSize, uint32_t nTimeoutMs) {
        WIRE_CONTROL wire = {{}, {pIn, nInSize}, static_cast<uint8_t*>(pOut), nOutSize};
        if ((nCode == LC_IOCTL_WRITE || nCode == LC_IOCTL_READ) && nInSize >= LC_TRANSFER_RECORD_SIZE) {
            uint32_t nLength = 0;
            uint64_t nAddress = 0;
            memcpy(&nLength, static_cast<const uint8_t*>(pIn) + 4, 4);
            memcpy(&nAddress, static_cast<const uint8_t*>(pIn) + 8, 8);
            uint8_t* pBuffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(nAddress));
            if (nCode == LC_IOCTL_WRITE) {
                wire.body.pData = pBuffer;
                wire.body.nDataSize = nLength;
            } else {
                wire.pTarget = pBuffer;
                wire.nExpect = nLength;
            }
        }
        wire.header = {LC_WIRE_CONTROL, nCode, static_cast<int64_t>(hDevice), nTimeoutMs, nInSize + wire.body.nDataSize,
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
        const int nRet =
            Exchange(LC_WIRE_CONTROL, nCode, hDevice, wire.body, out, wire.nExpect, pnReturned, nTimeoutMs, pRequest);
        if (nRet == 0) Deliver(wire, out.data(), out.size());
        return nRet;
    }

    void ControlPairCopied(LC_HANDLE hDevice, LC_CONTROL_CALL& first, LC_CONTROL_CALL& second) {
        WIRE_CONTROL wire[2] = {ToWire(hDevice, first), ToWire(hDevice, second)};
        LC_CONTROL_CALL* calls[2] = {&first, &second};
        for (LC_CONTROL_CALL* pCall : calls) {
            pCall->nStatus = LIBLC_ERROR_CANCELED;
            pCall->nReturned = 0;
            pCall->nElapsedMs = 0;
        }
        // The driver runs the second once it has ended the first, and both answers come back in
        // one: the pair may take both time-outs and one way back of the answer.
        const uint32_t nFirstMs = RequestWaitMs(LC_WIRE_CONTROL, first.nCode, first.nTimeoutMs);
        const uint32_t nPairMs = nFirstMs == LC_WAIT_FOREVER || second.nTimeoutMs >= LC_WAIT_FOREVER - nFirstMs
                                     ? LC_WAIT_FOREVER
                                     : nFirstMs + second.nTimeoutMs;
        const CDeadline deadline(CLCRequestBound::AllowedMs(nPairMs));
        CONNECTION connection;
        bool bReused = false;
        bool bAnswered = false;
        int nRet = TakeConnection(deadline, nullptr, &connection, &bReused);
        std::vector<HELD> held;
        if (nRet == 0 && PairOn(connection, wire, calls, deadline, &bAnswered, held) && bReused)
            if ((nRet = Connect(deadline, nullptr, &connection)) == 0)
                PairOn(connection, wire, calls, deadline, &bAnswered, held);
        GiveBack(held);
        if (nRet != 0) first.nStatus = NoServiceFor(LC_WIRE_CONTROL_PAIR, nRet, bAnswered);
        if (bAnswered) CLCRequestBound::NoteAnswered();
        if (first.nStatus == LIBLC_ERROR_TIMEOUT && !bAnswered) CLCRequestBound::NoteUnanswered();
        if (FailedOnTheWay(first.nStatus, bAnswered)) CLCRequestBound::NoteFailedRequest(first.nStatus);
    }

    // Both requests go out as one, and both answers come back in one. True when the connection
    // broke before the answer, so that a fresh one may be tried; *pbAnswered once the driver's
    // answer has come whole.
    bool PairOn(CONNECTION connection, WIRE_CONTROL (&wire)[2], LC_CONTROL_CALL* (&calls)[2], const CDeadline& deadline,
                bool* pbAnswered, std::vector<HELD>& held) {
        const uint32_t nBodyMax = 2 * sizeof(LC_WIRE_RESPONSE) + wire[0].nExpect + wire[1].nExpect;
        std::optional<CAnswerReader> answers;
        try {
            answers.emplace(connection, sizeof(LC_WIRE_RESPONSE) + nBodyMax);
        } catch (const std::bad_alloc&) {
            KeepIdle(connection);
            calls[0]->nStatus = LIBLC_ERROR_NO_MEM;
            return false;
        }
        const LC_WIRE_REQUEST pair = {
            LC_WIRE_CONTROL_PAIR,
            0,
            wire[0].header.nHandle,
            0,
            static_cast<uint32_t>(2 * sizeof(LC_WIRE_REQUEST) + wire[0].header.nInSize + wire[1].header.nInSize),
            nBodyMax,
            0};
        iovec parts[7] = {{const_cast<LC_WIRE_REQUEST*>(&pair), sizeof pair}};
        size_t nParts = 1;
        for (const WIRE_CONTROL& own : wire) nParts += RequestParts(own.header, own.body, parts + nParts);
        bool bStarted = false;
        int nRet = SendParts(connection.fd, parts, nParts, deadline, &bStarted);
        if (nRet != 0) {
            calls[0]->nStatus = nRet;
            // Nothing went: the connection stands as it was.
            if (!bStarted) {
                KeepIdle(connection);
                return false;
            }
            Drop(connection.fd);
            return nRet == LIBLC_ERROR_IO;
        }
        LC_WIRE_RESPONSE response = {};
        const uint8_t* pBody = nullptr;
        if ((nRet = answers->SkipOwed(deadline, held)) == 0) nRet = answers->Next(nBodyMax, deadline, response, &pBody);
        if (nRet != 0) {
            calls[0]->nStatus = nRet;
            return Abandon(connection, *answers, OWED{LC_WIRE_CONTROL_PAIR, 0, pair.nHandle, 0}, nRet);
        }
        KeepIdle(connection);
        if (response.nStatus != 0) {
            calls[0]->nStatus = response.nStatus;
            *pbAnswered = true;
            return false;
        }
        // Each answer within the body, no longer than its request can yield.
        const uint8_t* pEnd = pBody + response.nOutSize;
        for (int i = 0; i < 2; ++i) {
            LC_WIRE_RESPONSE own = {};
            if (static_cast<size_t>(pEnd - pBody) < sizeof own) return Malformed(calls);
            memcpy(&own, pBody, sizeof own);
            pBody += sizeof own;
            if (own.nOutSize > wire[i].nExpect || own.nOutSize > static_cast<size_t>(pEnd - pBody))
                return Malformed(calls);
            calls[i]->nStatus = own.nStatus;
            calls[i]->nReturned = own.nReturned;
            calls[i]->nElapsedMs = own.nElapsedMs;
            if (own.nStatus == 0) Deliver(wire[i], pBody, own.nOutSize);
            pBody += own.nOutSize;
        }
        *pbAnswered = true;
        return false;
    }

    static bool Malformed(LC_CONTROL_CALL* (&calls)[2]) {
        calls[0]->nStatus = LIBLC_ERROR_IO;
        calls[1]->nStatus = LIBLC_ERROR_CANCELED;
        return false;
    }

    // A connection whose request's answer did not come: kept when only whole answers are missing,
    // the request's then owed; closed otherwise. True when it broke.
    bool Abandon(CONNECTION& connection, const CAnswerReader& answers, const OWED& unanswered, int nRet) {
        if (nRet == LIBLC_ERROR_TIMEOUT && answers.BetweenAnswers()) {
            try {
                connection.owed.push_back(unanswered);
                KeepIdle(connection);
                return false;
            } catch (const std::bad_alloc&) {
                // Without the memory to note the answer it owes, the connection goes.
            }
        }
        Drop(connection.fd);
        return nRet == LIBLC_ERROR_IO;
    }

    // A connection in use goes back among the idle ones.
    void KeepIdle(const CONNECTION& connection) {
        std::lock_guard<std::mutex> guard(m_mutex);
        Unbusy(connection.fd);
        try {
            m_idle.push_back(connection);
        } catch (const std::bad_alloc&) {
            close(connection.fd);
        }
    }

    // A connection in use is closed.
    void Drop(int fd) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            Unbusy(fd);
        }
        close(fd);
    }

    // Called with the lock held.
    void Unbusy(int fd) {
        const auto found = std::find(m_busy.begin(), m_busy.end(), fd);
        if (found != m_busy.end()) m_busy.erase(found);
    }

    // An idle connection to the current driver path, or a new one; *pbReused tells which. 0 or the
    // status of connecting. One whose only owed answer holds something in the driver goes first
    // once that answer is coming, so that the next request gives it back; otherwise the one that
    // owes fewest answers and the latest kept among those.
    int TakeConnection(const CDeadline& deadline, LC_IO_REQUEST* pRequest, CONNECTION* pConnection, bool* pbReused) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            const char* pPath = LC_DriverSocketPath();
            if (m_path != pPath) {
                for (const CONNECTION& idle : m_idle) close(idle.fd);
                m_idle.clear();
                m_path = pPath;
            }
            if (!m_idle.empty()) {
                auto best = std::find_if(m_idle.begin(), m_idle.end(), OwesArrivingHold);
                if (best == m_idle.end()) {
                    best = m_idle.end() - 1;
                    for (auto it = best; !best->owed.empty() && it != m_idle.begin();)
                        if ((--it)->owed.size() < best->owed.size()) best = it;
                }
                try {
                    m_busy.push_back(best->fd);
                } catch (const std::bad_alloc&) {
                    return LIBLC_ERROR_NO_MEM;
                }
                *pConnection = std::move(*best);
                m_idle.erase(best);
                *pbReused = true;
                return 0;
            }
        }
        *pbReused = false;
        return Connect(deadline, pRequest, pConnection);
    }

    static bool OwesArrivingHold(const CONNECTION& idle) {
        if (idle.owed.size() != 1 || !Holds(idle.owed.front())) return false;
        pollfd waiter = {idle.fd, POLLIN, 0};
        return poll(&waiter, 1, 0) > 0;
    }

    // A new connection to the driver service within the deadline: 0; -4 without a service; -7 when
    // the service takes no new connection in time; -14 when the request is cancelled meanwhile;
    // another status when the service could not be reached (ConnectFailure).
    int Connect(const CDeadline& deadline, LC_IO_REQUEST* pRequest, CONNECTION* pConnection) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const char* pPath = LC_DriverSocketPath();
        if (strlen(pPath) >= sizeof address.sun_path) return LIBLC_ERROR_NO_DEVICE;
        strcpy(address.sun_path, pPath);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return ConnectFailure(errno);
        int nRet = 0;
        while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EISCONN) {
            if (errno == EINTR) continue;
            // A service that does not take its connections fills its queue of them; a connect that
            // does not wait then answers at once, and is tried again a moment later.
            nRet = errno == EAGAIN ? WaitToConnectAgain(deadline, pRequest) : ConnectFailure(errno);
            if (nRet != 0) break;
        }
        // Sends and receives keep their own waits: the socket blocks again.
        const int nFlags = nRet == 0 ? fcntl(fd, F_GETFL) : -1;
        if (nRet == 0 && (nFlags < 0 || fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) != 0)) nRet = LIBLC_ERROR_IO;
        if (nRet == 0) {
            // In use from now on: a fork's child closes its copy.
            std::lock_guard<std::mutex> guard(m_mutex);
            try {
                m_busy.push_back(fd);
            } catch (const std::bad_alloc&) {
                nRet = LIBLC_ERROR_NO_MEM;
            }
        }
        if (nRet != 0) {
            close(fd);
            return nRet;
        }
        *pConnection = CONNECTION{fd, LC_WAIT_FOREVER, {}};
        return 0;
    }

    int WaitToConnectAgain(const CDeadline& deadline, LC_IO_REQUEST* pRequest) {
        const uint32_t nLeft = deadline.LeftMs();
        if (nLeft == 0) return LIBLC_ERROR_TIMEOUT;
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool bCancelled =
            m_cancelled.wait_for(lock, std::chrono::milliseconds(std::min(nLeft, CONNECT_RETRY_MS)),
                                 [pRequest] { return pRequest != nullptr && pRequest->bCancelled; });
        return bCancelled ? LIBLC_ERROR_CANCELED : 0;
    }

    // The request becomes pending before it has a connection, so that a cancel reaches it while it
    // connects. False without the memory for it.
    bool Register(LC_IO_REQUEST* pRequest) {
        if (pRequest == nullptr) return true;
        std::lock_guard<std::mutex> guard(m_mutex);
        try {
            m_pending[pRequest] = -1;
        } catch (const std::bad_alloc&) {
            return false;
        }
        pRequest->bCancelled = false;
        pRequest->bPending = true;
        return true;
    }

    // True when the request was cancelled. A cancel waiting for the request's end returns.
    bool Unregister(LC_IO_REQUEST* pRequest) {
        if (pRequest == nullptr) return false;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending.erase(pRequest);
        pRequest->bPending = false;
        m_ended.notify_all();
        return pRequest->bCancelled;
    }

    bool Cancelled(LC_IO_REQUEST* pRequest) {
        if (pRequest == nullptr) return false;
        std::lock_guard<std::mutex> guard(m_mutex);
        return pRequest->bCancelled;
    }

    // The connection a pending request waits on (-1: none), for a cancel to end; false when the
    // request was cancelled already.
    bool Watch(LC_IO_REQUEST* pRequest, int fd) {
        if (pRequest == nullptr) return true;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending[pRequest] = fd;
        return !pRequest->bCancelled;
    }

    int Exchange(uint32_t nOp, uint32_t nCode, LC_HANDLE hDevice, const WIRE_BODY& body, std::vector<uint8_t>& out,
                 uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) {
        const CDeadline deadline(CLCRequestBound::AllowedMs(RequestWaitMs(nOp, nCode, nTimeoutMs)));
        if (!Register(pRequest)) return LIBLC_ERROR_NO_MEM;
        const LC_WIRE_REQUEST request = {
            nOp, nCode, static_cast<int64_t>(hDevice), nTimeoutMs, body.nInSize + body.nDataSize, nOutSize, 0};
        CONNECTION connection;
        bool bReused = false;
        bool bAnswered = false;
        std::vector<HELD> held;
        int nRet = TakeConnection(deadline, pRequest, &connection, &bReused);
        if (nRet == 0)
            nRet = ExchangeOn(connection, request, body, out, pnReturned, deadline, pRequest, &bAnswered, held);
        // A kept connection may have outlived a restart of the driver service: one fresh try then.
        if (nRet == LIBLC_ERROR_IO && !bAnswered && bReused && !Cancelled(pRequest) &&
            (nRet = Connect(deadline, pRequest, &connection)) == 0)
            nRet = ExchangeOn(connection, request, body, out, pnReturned, deadline, pRequest, &bAnswered, held);
        if (bAnswered) CLCRequestBound::NoteAnswered();
        if (nRet == LIBLC_ERROR_TIMEOUT && !bAnswered) CLCRequestBound::NoteUnanswered();
        GiveBack(held);
        // An answer that came is the request's end, also when a cancel met it.
        if (Unregister(pRequest) && !bAnswered) return LIBLC_ERROR_CANCELED;
        nRet = NoServiceFor(nOp, nRet, bAnswered);
        if (FailedOnTheWay(nRet, bAnswered)) CLCRequestBound::NoteFailedRequest(nRet);
        return nRet;
    }

    // What late successes of requests that timed out hold in the driver, given back: no caller
    // knows of it. Each is a request of its own, whose answers may in turn bring more.
    void GiveBack(const std::vector<HELD>& held) {
        for (const HELD& each : held) {
            if (!each.bChannel) {
                Close(each.hDevice);
                continue;
            }
            uint8_t address[4];
            memcpy(address, &each.nChannelAddress, 4);
            uint32_t nReturned = 0;
            Control(each.hDevice, LC_IOCTL_FREE_CHANNEL, address, 4, nullptr, 0, &nReturned, 5000, nullptr);
        }
    }

    // The request as the connection owes its answer once its caller stops waiting.
    static OWED OwedFor(const LC_WIRE_REQUEST& request, const WIRE_BODY& body) {
        OWED owed = {request.nOp, request.nCode, request.nHandle, 0};
        if (Holds(owed) && request.nOp == LC_WIRE_CONTROL && body.nInSize >= 2) {
            const uint8_t* pIn = static_cast<const uint8_t*>(body.pIn);
            owed.nPort = static_cast<uint16_t>(pIn[0] | (pIn[1] << 8));
        }
        return owed;
    }

    // The request out and its answer in on the connection, which is then kept or closed: 0 with the
    // driver's status, or the status of the exchange itself. A cancelled request's connection is
    // closed, its answer taken when it comes in time.
    int ExchangeOn(CONNECTION connection, const LC_WIRE_REQUEST& request, const WIRE_BODY& body,
                   std::vector<uint8_t>& out, uint32_t* pnReturned, const CDeadline& deadline, LC_IO_REQUEST* pRequest,
                   bool* pbAnswered, std::vector<HELD>& held) {
        const int fd = connection.fd;
        std::optional<CAnswerReader> answer;
        try {
            answer.emplace(connection, sizeof(LC_WIRE_RESPONSE) + request.nOutSize);
        } catch (const std::bad_alloc&) {
            KeepIdle(connection);
            return LIBLC_ERROR_NO_MEM;
        }
        if (!Watch(pRequest, fd)) {
            KeepIdle(connection);
            return LIBLC_ERROR_CANCELED;
        }
        iovec parts[3];
        bool bStarted = false;
        int nRet = SendParts(fd, parts, RequestParts(request, body, parts), deadline, &bStarted);
        const bool bSent = nRet == 0;
        LC_WIRE_RESPONSE response = {};
        if (bSent) nRet = answer->SkipOwed(deadline, held);
        if (bSent && nRet == 0) {
            const uint8_t* pBody = nullptr;
            nRet = answer->Next(request.nOutSize, deadline, response, &pBody);
            if (nRet == 0) {
                *pbAnswered = true;
                try {
                    out.assign(pBody, pBody + response.nOutSize);
                } catch (const std::bad_alloc&) {
                    // The caller never learns of what the answer holds: it is given back.
                    nRet = LIBLC_ERROR_NO_MEM;
                    const std::optional<HELD> lost = HeldBy(OwedFor(request, body), response, pBody);
                    if (lost) nRet = Note(held, *lost, nRet);
                }
            }
        }
        // A cancel shut the connection's sending side: it serves no further request.
        if (!Watch(pRequest, -1)) {
            Drop(fd);
            if (!*pbAnswered) return LIBLC_ERROR_CANCELED;
        } else if (!bSent) {
            // A request of which nothing went leaves the connection as it was.
            if (bStarted)
                Drop(fd);
            else
                KeepIdle(connection);
            return nRet;
        } else if (nRet != 0) {
            Abandon(connection, *answer, OwedFor(request, body), nRet);
            return nRet;
        } else
            KeepIdle(connection);
        if (nRet != 0) return nRet;
        *pnReturned = response.nReturned;
        return response.nStatus;
    }

    std::mutex m_mutex;
    // Woken by a cancel, for the requests waiting to connect.
    std::condition_variable m_cancelled;
    // Woken when a request ends, for the cancels waiting for it.
    std::condition_variable m_ended;
    std::string m_path;
    std::vector<CONNECTION> m_idle;
    // The connections in use by a request.
    std::vector<int> m_busy;
    // Each pending request and the connection it waits on (-1 while it has none).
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
