// The simulated card driver as a local service: serves the producer's driver socket with a
// CardSimulator, and takes test commands (cards, faults, registers) on the same socket.
//   lc_card_simulator SOCKET_PATH [CARD_PATH:LOCATION_HEX:PORTS ...]
#include "CardSimulator.h"
#include "LibLightController/LCSocketLink.h"
#include "LibLightController/LibLightController.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

CardSimulator* g_pSimulator = nullptr;
// Connections taken from the socket so far, this command's own included.
std::atomic<int> g_nConnections{0};
// Driver requests served so far, test commands not counted.
std::atomic<int> g_nRequests{0};
// Answers to driver requests sent so far.
std::atomic<int> g_nAnswers{0};
// How late a hang-up of a connection is noticed, as a busy driver notices it.
std::atomic<int> g_nHangUpDelayMs{0};
// How long after it is done an open of a card or of a channel is answered.
std::atomic<int> g_nOpenDelayMs{0};
// The last pair of control requests served, header and input as they came: a benchmark sends
// them again bare, as the anchor of what a client adds to the same request.
std::mutex g_lastPairMutex;
std::vector<uint8_t> g_lastPair;

SimCardSpec ParseCard(const std::string& text) {
    SimCardSpec card;
    std::stringstream fields(text);
    std::string location, ports, version;
    std::getline(fields, card.path, ':');
    std::getline(fields, location, ':');
    std::getline(fields, ports, ':');
    std::getline(fields, version, ':');
    card.nLocation = static_cast<uint32_t>(strtoul(location.c_str(), nullptr, 16));
    if (!ports.empty()) card.nPortCount = static_cast<uint16_t>(strtoul(ports.c_str(), nullptr, 10));
    if (!version.empty()) card.nDriverVersion = static_cast<uint32_t>(strtoul(version.c_str(), nullptr, 16));
    return card;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char pair[3];
    for (uint8_t byte : bytes) {
        snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// One test command: cards, faults, process, set, get, push, firmware, firmware-done, reg, frames,
// connections, requests, answers, handles, channels, last-pair.
std::string RunCommand(const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "connections") return std::to_string(g_nConnections.load());
    if (verb == "requests") return std::to_string(g_nRequests.load());
    if (verb == "answers") return std::to_string(g_nAnswers.load());
    if (verb == "handles") return std::to_string(g_pSimulator->OpenHandles());
    if (verb == "channels") return std::to_string(g_pSimulator->OpenChannels());
    if (verb == "last-pair") {
        std::lock_guard<std::mutex> guard(g_lastPairMutex);
        return ToHex(g_lastPair);
    }
    if (verb == "cards") {
        std::vector<SimCardSpec> cards;
        for (std::string card; words >> card;) cards.push_back(ParseCard(card));
        g_pSimulator->SetCards(cards);
        return "ok";
    }
    if (verb == "faults") {
        SimFaults faults;
        g_nHangUpDelayMs = 0;
        g_nOpenDelayMs = 0;
        for (std::string pair; words >> pair;) {
            const size_t nEqual = pair.find('=');
            const std::string key = pair.substr(0, nEqual);
            const long nValue = nEqual == std::string::npos ? 1 : strtol(pair.c_str() + nEqual + 1, nullptr, 0);
            if (key == "pending") faults.nPendingAcks = static_cast<int>(nValue);
            if (key == "status") faults.nAckStatus = static_cast<uint16_t>(nValue);
            if (key == "silent") faults.bSilent = nValue != 0;
            if (key == "stale") faults.bStaleFirst = nValue != 0;
            if (key == "maxread") faults.nMaxReadScd = static_cast<uint16_t>(nValue);
            if (key == "writedelay") faults.nWriteDelayMs = static_cast<uint32_t>(nValue);
            if (key == "refuseopen") faults.nRefuseOpen = static_cast<int>(nValue);
            if (key == "upgradebusy") faults.bUpgradeBusy = nValue != 0;
            if (key == "hangupdelay") g_nHangUpDelayMs = static_cast<int>(nValue);
            if (key == "opendelay") g_nOpenDelayMs = static_cast<int>(nValue);
        }
        g_pSimulator->SetFaults(faults);
        return "ok";
    }
    if (verb == "process") {
        SimProcessInfo info;
        words >> info.nMax;
        g_pSimulator->SetProcessInfo(info);
        return "ok";
    }
    std::string path, address;
    words >> path >> address;
    const uint64_t nAddress = strtoull(address.c_str(), nullptr, 16);
    if (verb == "set") {
        std::string hex;
        words >> hex;
        g_pSimulator->SetRegisterBytes(path, nAddress, FromHex(hex));
        return "ok";
    }
    if (verb == "get") {
        size_t nLength = 0;
        words >> nLength;
        return ToHex(g_pSimulator->RegisterBytes(path, nAddress, nLength));
    }
    if (verb == "push") {
        // push PATH PORT HEX: an event packet for the channels open on that port.
        std::string hex;
        words >> hex;
        const std::vector<uint8_t> packet = FromHex(hex);
        // The answer is the monotonic clock (ns) at the send, for timing the delivery.
        const auto sent = std::chrono::steady_clock::now();
        g_pSimulator->PushPacket(path, static_cast<uint16_t>(strtoul(address.c_str(), nullptr, 10)), packet);
        return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count());
    }
    if (verb == "firmware") {
        std::string lines;
        for (const std::string& chunk : g_pSimulator->FirmwareChunks(path)) lines += chunk + "\n";
        return lines + "image " + ToHex(g_pSimulator->FirmwareImage(path));
    }
    if (verb == "firmware-done") return std::to_string(g_pSimulator->LastFirmwareChunkNs(path));
    if (verb == "reg") return std::to_string(g_pSimulator->DriverRegister(path, static_cast<uint32_t>(nAddress)));
    if (verb == "frames") {
        std::string lines;
        for (const std::vector<uint8_t>& frame : g_pSimulator->CommandFrames()) lines += ToHex(frame) + "\n";
        return lines;
    }
    return "unknown command";
}

int PeerProcess(int fd) {
    ucred credentials = {};
    socklen_t nLength = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &nLength) == 0 ? credentials.pid : 0;
}

// A hang-up of the connection cancels the request that waits in the simulator and every request
// still to be served from it: the hang-up may come before the withdrawn request has begun.
void WatchHangUp(int fd, std::atomic<LC_IO_REQUEST*>& current, std::atomic<LC_HANDLE>& handle,
                 std::atomic<bool>& done) {
    while (!done) {
        pollfd waiter = {fd, POLLRDHUP, 0};
        if (poll(&waiter, 1, 100) <= 0) continue;
        if ((waiter.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(g_nHangUpDelayMs.load()));
    while (!done) {
        LC_IO_REQUEST* pRequest = current.load();
        if (pRequest != nullptr) g_pSimulator->Cancel(handle.load(), pRequest);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What a connection's requests share: the client process and the request the hang-up watcher
// cancels.
struct CONNECTION_STATE {
    int nProcess = 0;
    LC_IO_REQUEST request;
    std::atomic<LC_IO_REQUEST*> current{nullptr};
    std::atomic<LC_HANDLE> currentHandle{0};
};

// A connection's requests as they come, each taken whole into one buffer kept for the connection:
// a receive takes as many bytes as have come, so a request that arrived in one piece is one receive.
class RequestReader {
public:
    explicit RequestReader(int fd) : m_fd(fd), m_bytes(4096) {}

    // The next request's header and its input, valid until the next call; false once the
    // connection has ended.
    bool Next(LC_WIRE_REQUEST& header, uint8_t*& pIn) {
        m_nUsed += m_nLast;
        m_nLast = 0;
        if (!Fill(sizeof header)) return false;
        memcpy(&header, m_bytes.data() + m_nUsed, sizeof header);
        if (!Fill(sizeof header + header.nInSize)) return false;
        pIn = m_bytes.data() + m_nUsed + sizeof header;
        m_nLast = sizeof header + header.nInSize;
        return true;
    }

private:
    // Until nNeed bytes past the used ones are here; the unused ones move to the front first when
    // the buffer cannot hold them where they are.
    bool Fill(size_t nNeed) {
        if (m_nUsed == m_nHave) m_nUsed = m_nHave = 0;
        if (m_nUsed + nNeed > m_bytes.size()) {
            memmove(m_bytes.data(), m_bytes.data() + m_nUsed, m_nHave - m_nUsed);
            m_nHave -= m_nUsed;
            m_nUsed = 0;
            if (nNeed > m_bytes.size()) m_bytes.resize(nNeed);
        }
        while (m_nHave - m_nUsed < nNeed) {
            const ssize_t n = recv(m_fd, m_bytes.data() + m_nHave, m_bytes.size() - m_nHave, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            m_nHave += static_cast<size_t>(n);
        }
        return true;
    }

    int m_fd;
    std::vector<uint8_t> m_bytes;
    size_t m_nHave = 0;
    size_t m_nUsed = 0;
    // The request last handed out, used once the next is asked for.
    size_t m_nLast = 0;
};

// An answer as it is built, in a buffer kept for the connection.
class AnswerBuffer {
public:
    void Clear() { m_nSize = 0; }
    // nLength more bytes at the end, where they start: valid until the next call.
    size_t Grow(size_t nLength) {
        const size_t nAt = m_nSize;
        m_nSize += nLength;
        if (m_bytes.size() < m_nSize) m_bytes.resize(m_nSize);
        return nAt;
    }
    void Cut(size_t nSize) { m_nSize = nSize; }
    uint8_t* At(size_t nAt) { return m_bytes.data() + nAt; }
    size_t Size() const { return m_nSize; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nSize = 0;
};

// One control request run on the simulator, its answer and the answer's bytes put behind what the
// buffer holds. A transfer's buffer is in place: a write's bytes where they came in the request, a
// read's where they go out in the answer.
void ServeControl(const LC_WIRE_REQUEST& header, uint8_t* pIn, AnswerBuffer& answer, CONNECTION_STATE& state) {
    const auto start = std::chrono::steady_clock::now();
    const size_t nHead = answer.Grow(sizeof(LC_WIRE_RESPONSE));
    const bool bTransfer =
        (header.nCode == LC_IOCTL_WRITE || header.nCode == LC_IOCTL_READ) && header.nInSize >= LC_TRANSFER_RECORD_SIZE;
    const bool bRead = bTransfer && header.nCode == LC_IOCTL_READ;
    const uint32_t nOutSize = bTransfer ? 0 : header.nOutSize;
    // A read may fill what its record names, more than the answer then carries.
    uint32_t nReadRoom = 0;
    if (bRead) memcpy(&nReadRoom, pIn + 4, 4);
    const size_t nBody = answer.Grow(bRead ? std::max(header.nOutSize, nReadRoom) : nOutSize);
    memset(answer.At(nBody), 0, nOutSize);
    if (bTransfer) {
        uint8_t* pData = bRead ? answer.At(nBody) : pIn + LC_TRANSFER_RECORD_SIZE;
        const uint64_t nAddress = reinterpret_cast<uintptr_t>(pData);
        memcpy(pIn + 8, &nAddress, 8);
    }
    state.currentHandle = static_cast<LC_HANDLE>(header.nHandle);
    state.current = &state.request;
    uint32_t nReturned = 0;
    LC_WIRE_RESPONSE response = {};
    response.nStatus = g_pSimulator->Control(static_cast<LC_HANDLE>(header.nHandle), header.nCode, pIn, header.nInSize,
                                             answer.At(nBody), nOutSize, &nReturned, header.nTimeoutMs, &state.request);
    state.current = nullptr;
    response.nReturned = nReturned;
    response.nOutSize = bRead ? (response.nStatus == 0 ? std::min(nReturned, header.nOutSize) : 0) : nOutSize;
    answer.Cut(nBody + response.nOutSize);
    response.nElapsedMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    memcpy(answer.At(nHead), &response, sizeof response);
}

// The requests of a pair as they follow each other in its input; false when they do not fit it.
bool SplitPair(uint8_t* pIn, uint32_t nInSize, LC_WIRE_REQUEST (&headers)[2], uint8_t* (&inputs)[2]) {
    size_t nAt = 0;
    for (int i = 0; i < 2; ++i) {
        if (nInSize - nAt < sizeof headers[i]) return false;
        memcpy(&headers[i], pIn + nAt, sizeof headers[i]);
        nAt += sizeof headers[i];
        if (headers[i].nOp != LC_WIRE_CONTROL || nInSize - nAt < headers[i].nInSize) return false;
        inputs[i] = pIn + nAt;
        nAt += headers[i].nInSize;
    }
    return nAt == nInSize;
}

// Both answers of a pair, each whole, one behind the other; the second is not run when the first
// yielded nothing.
LC_WIRE_RESPONSE ServePair(uint8_t* pIn, uint32_t nInSize, AnswerBuffer& answer, CONNECTION_STATE& state) {
    LC_WIRE_REQUEST headers[2];
    uint8_t* inputs[2] = {};
    LC_WIRE_RESPONSE response = {};
    if (!SplitPair(pIn, nInSize, headers, inputs)) {
        response.nStatus = LIBLC_ERROR_INVALID_PARAM;
        return response;
    }
    const size_t nFirst = answer.Size();
    ServeControl(headers[0], inputs[0], answer, state);
    LC_WIRE_RESPONSE first;
    memcpy(&first, answer.At(nFirst), sizeof first);
    if (first.nStatus == 0 && first.nReturned > 0)
        ServeControl(headers[1], inputs[1], answer, state);
    else {
        const LC_WIRE_RESPONSE skipped = {LIBLC_ERROR_CANCELED, 0, 0, 0};
        memcpy(answer.At(answer.Grow(sizeof skipped)), &skipped, sizeof skipped);
    }
    return response;
}

// Before serving: serving writes the simulator's own buffers into the transfer records.
void KeepLastPair(const LC_WIRE_REQUEST& header, const uint8_t* pIn) {
    std::lock_guard<std::mutex> guard(g_lastPairMutex);
    const auto* pHeader = reinterpret_cast<const uint8_t*>(&header);
    g_lastPair.assign(pHeader, pHeader + sizeof header);
    g_lastPair.insert(g_lastPair.end(), pIn, pIn + header.nInSize);
}

void Serve(int fd) {
    CONNECTION_STATE state;
    state.nProcess = PeerProcess(fd);
    std::atomic<bool> done{false};
    std::thread watcher(WatchHangUp, fd, std::ref(state.current), std::ref(state.currentHandle), std::ref(done));
    RequestReader requests(fd);
    AnswerBuffer answer;
    LC_WIRE_REQUEST header = {};
    uint8_t* pIn = nullptr;
    while (requests.Next(header, pIn)) {
        const std::string_view in(reinterpret_cast<const char*>(pIn), header.nInSize);
        answer.Clear();
        const size_t nHead = answer.Grow(sizeof(LC_WIRE_RESPONSE));
        LC_WIRE_RESPONSE response = {};
        if (header.nOp != LC_WIRE_SIMULATOR) ++g_nRequests;
        if (header.nOp == LC_WIRE_LIST) {
            std::vector<LC_INTERFACE_INFO> interfaces;
            response.nStatus = g_pSimulator->ListInterfaces(interfaces);
            std::string text;
            for (const LC_INTERFACE_INFO& info : interfaces)
                text += info.path + "\t" + info.description + "\t" + std::to_string(info.nDeviceInstance) + "\n";
            if (response.nStatus >= 0) response.nStatus = 0;
            memcpy(answer.At(answer.Grow(text.size())), text.data(), text.size());
        } else if (header.nOp == LC_WIRE_OPEN) {
            LC_HANDLE hDevice = 0;
            response.nStatus = g_pSimulator->Open(std::string(in).c_str(), &hDevice);
            if (response.nStatus == 0) {
                g_pSimulator->SetHandleOwner(hDevice, state.nProcess);
                const int64_t nHandle = hDevice;
                memcpy(answer.At(answer.Grow(8)), &nHandle, 8);
            }
        } else if (header.nOp == LC_WIRE_CLOSE)
            g_pSimulator->Close(static_cast<LC_HANDLE>(header.nHandle));
        else if (header.nOp == LC_WIRE_SIMULATOR) {
            const std::string text = RunCommand(std::string(in));
            memcpy(answer.At(answer.Grow(text.size())), text.data(), text.size());
        } else if (header.nOp == LC_WIRE_CONTROL) {
            // The control's own answer is the answer: no outer one.
            answer.Clear();
            ServeControl(header, pIn, answer, state);
        } else if (header.nOp == LC_WIRE_CONTROL_PAIR) {
            KeepLastPair(header, pIn);
            response = ServePair(pIn, header.nInSize, answer, state);
        }
        if (header.nOp != LC_WIRE_CONTROL) {
            response.nOutSize = static_cast<uint32_t>(answer.Size() - sizeof response);
            memcpy(answer.At(nHead), &response, sizeof response);
        }
        if (LC_WireRequestOpens(header.nOp, header.nCode))
            std::this_thread::sleep_for(std::chrono::milliseconds(g_nOpenDelayMs.load()));
        if (!LC_WireSendAll(fd, answer.At(0), answer.Size())) break;
        if (header.nOp != LC_WIRE_SIMULATOR) ++g_nAnswers;
    }
    done = true;
    watcher.join();
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: lc_card_simulator SOCKET_PATH [CARD_PATH:LOCATION_HEX:PORTS ...]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::vector<SimCardSpec> cards;
    for (int i = 2; i < argc; ++i) cards.push_back(ParseCard(argv[i]));
    CardSimulator simulator(cards);
    g_pSimulator = &simulator;

    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(argv[1]) >= sizeof address.sun_path) return 2;
    strcpy(address.sun_path, argv[1]);
    unlink(argv[1]);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        perror("lc_card_simulator");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ++g_nConnections;
        std::thread(Serve, fd).detach();
    }
    return 0;
}
