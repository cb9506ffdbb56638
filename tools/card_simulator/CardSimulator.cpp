/*
 * Plays the driver and the cards behind it in memory, so that host code can list, open, control
 * and read cards without hardware. Control dispatches the driver requests; a write to a channel on
 * port 0 is parsed as a GenCP command, and its answers wait in that channel's packet queue until a
 * read takes them. One mutex guards the shared state, and one condition variable wakes blocked
 * reads and cancels. A host must open a handle, then a channel, before it can transfer anything.
 * The setters shape answers through faults and card data, and the getters report what the host
 * did.
 */
#include "CardSimulator.h"

#include "LibLightController/LibLightController.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Little-endian, as the driver records are: 18 15 03 00 gives 0x00031518. The top byte is cast
// first because shifting it as an int could run into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The card's own firmware CRC: reflected CRC-32 steps from 0 whose shift carries the sign bit,
// no final XOR; computed bit by bit, apart from the host's table.
uint32_t FirmwareCrc(const uint8_t* pData, uint32_t nLength) {
    // The value is signed so that the right shift copies the top bit. After the single byte 0x02
    // it is 0xEE0E612C, and the next step shifts that to 0xFFEE0E61, where an unsigned shift would
    // give 0x00EE0E61. Starting from 0, leading zero bytes leave it at 0.
    int32_t nValue = 0;
    for (uint32_t i = 0; i < nLength; ++i) {
        uint32_t nEntry = (static_cast<uint32_t>(nValue) ^ pData[i]) & 0xFF;
        for (int bit = 0; bit < 8; ++bit) nEntry = (nEntry & 1) != 0 ? (nEntry >> 1) ^ 0xEDB88320u : nEntry >> 1;
        nValue = (nValue >> 8) ^ static_cast<int32_t>(nEntry);
    }
    return static_cast<uint32_t>(nValue);
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Most significant byte first, as in the command frames: 00 00 00 00 00 20 00 04 gives 0x200004.
uint64_t Be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// A transfer record holds the channel address at byte 0, the length at 4 and the host's buffer
// address at 8, low word first. The address is used directly as a pointer, so the host must run in
// this process and keep the buffer alive until the call returns.
uint8_t* TransferBuffer(const uint8_t* pRecord) {
    const uint64_t nAddress = U32(pRecord + 8) | (static_cast<uint64_t>(U32(pRecord + 12)) << 32);
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(nAddress));
}

}  // namespace

CardSimulator::CardSimulator(std::vector<SimCardSpec> cards) { SetCards(std::move(cards)); }

// Replaces the list of present cards but erases nothing from m_cards. A card left out can no
// longer be listed or opened, yet it keeps its memory, channels and firmware and has them again
// when its path returns.
void CardSimulator::SetCards(std::vector<SimCardSpec> cards) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_present.clear();
    for (SimCardSpec& spec : cards) {
        // The path is copied and used as the key before the spec is moved away below.
        m_present.push_back(spec.path);
        Card& card = m_cards[spec.path];
        card.spec = std::move(spec);
    }
}

void CardSimulator::SetFaults(const SimFaults& faults) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_faults = faults;
}

void CardSimulator::SetProcessInfo(const SimProcessInfo& info) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_processInfo = info;
}

// Changes only the limit that is reported when a channel is opened or queried; transfers are not
// measured against it.
void CardSimulator::SetMaxTransfer(const std::string& path, uint32_t nLength) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_cards[path].spec.nMaxTransfer = nLength;
}

// A status other than 0 makes ListInterfaces fail with it until 0 is set again.
void CardSimulator::SetListFailure(int nStatus) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nListFailure = nStatus;
}

void CardSimulator::SetRegisterBytes(const std::string& path, uint64_t nAddress, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Card& card = m_cards[path];
    for (size_t i = 0; i < bytes.size(); ++i) card.memory[nAddress + i] = bytes[i];
}

std::vector<uint8_t> CardSimulator::RegisterBytes(const std::string& path, uint64_t nAddress, size_t nLength) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Card& card = m_cards[path];
    std::vector<uint8_t> bytes(nLength);
    for (size_t i = 0; i < nLength; ++i) bytes[i] = card.memory[nAddress + i];
    return bytes;
}

uint32_t CardSimulator::DriverRegister(const std::string& path, uint32_t nAddress) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cards[path].driverRegisters[nAddress];
}

void CardSimulator::PushPacket(const std::string& path, uint16_t nPort, const std::vector<uint8_t>& packet) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Each open channel on the port gets its own copy. With none open the packet is dropped, not
    // kept for a later one.
    for (auto& [address, channel] : m_cards[path].channels) {
        if (channel.nPort != nPort) continue;
        uint8_t* pPacket = channel.packets.Push(static_cast<uint32_t>(packet.size()));
        // An empty packet is still queued, but the data pointer of an empty vector may be null,
        // which memcpy does not allow.
        if (!packet.empty()) memcpy(pPacket, packet.data(), packet.size());
    }
    m_changed.notify_all();
}

std::vector<std::vector<uint8_t>> CardSimulator::CommandFrames() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_commands.Frames();
}

// The owner is used only to count processes for LC_IOCTL_PROCESS_INFO; a handle without one counts
// as process 0.
void CardSimulator::SetHandleOwner(LC_HANDLE hDevice, int nProcess) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_owners[hDevice] = nProcess;
}

int CardSimulator::OpenHandles() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_handles.size());
}

int CardSimulator::OpenChannels() {
    std::lock_guard<std::mutex> guard(m_mutex);
    int nCount = 0;
    for (auto& [path, card] : m_cards) nCount += static_cast<int>(card.channels.size());
    return nCount;
}

int CardSimulator::LastLogLevel() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nLogLevel;
}

std::vector<uint32_t> CardSimulator::LastConfigRecord() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastConfig;
}

int CardSimulator::ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) {
    std::lock_guard<std::mutex> guard(m_mutex);
    interfaces.clear();
    // The list is already cleared, so a failure leaves the caller no entries from an earlier call.
    if (m_nListFailure != 0) return m_nListFailure;
    uint32_t nInstance = 1;
    for (const std::string& path : m_present) interfaces.push_back({path, m_cards[path].spec.description, nInstance++});
    return static_cast<int>(interfaces.size());
}

int CardSimulator::Open(const char* pPath, LC_HANDLE* phDevice) {
    std::lock_guard<std::mutex> guard(m_mutex);
    bool bPresent = false;
    for (const std::string& path : m_present) bPresent = bPresent || path == pPath;
    // Absence is checked before the refusal fault, so an unknown path gives LIBLC_ERROR_NO_DEVICE
    // even while opens are refused. The handle is written only on success.
    if (!bPresent) return LIBLC_ERROR_NO_DEVICE;
    if (m_faults.nRefuseOpen != 0) return m_faults.nRefuseOpen;
    *phDevice = m_nNextHandle++;
    m_handles[*phDevice] = pPath;
    return 0;
}

// As a driver does when a handle closes, the channels opened through it go with it: a free sent
// on another connection may come after the close.
void CardSimulator::Close(LC_HANDLE hDevice) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handles.erase(hDevice);
    m_owners.erase(hDevice);
    // The entry that named the handle's card is erased above, so the channels are looked for on
    // every card.
    for (auto& [path, card] : m_cards)
        std::erase_if(card.channels, [hDevice](const auto& channel) { return channel.second.hOwner == hDevice; });
    // Wakes reads blocked on the erased channels; they find their channel gone and end with
    // LIBLC_ERROR_CANCELED.
    m_changed.notify_all();
}

// The caller must hold m_mutex. No method here erases from m_cards, so the pointer stays good
// while Control or ReadPacket gives up the lock for a time.
CardSimulator::Card* CardSimulator::CardOfHandle(LC_HANDLE hDevice) {
    auto found = m_handles.find(hDevice);
    return found == m_handles.end() ? nullptr : &m_cards[found->second];
}

// Queues the card's answers to one GenCP command, as the faults shape them.
std::vector<std::string> CardSimulator::FirmwareChunks(const std::string& path) {
    // One line for each chunk record of at least 20 bytes that reached TakeFirmwareChunk, refused
    // ones included.
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cards[path].firmwareChunks;
}

std::vector<uint8_t> CardSimulator::FirmwareImage(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cards[path].firmware;
}

// The time is from the steady clock and is set by accepted chunks only, so compare it with that
// clock and not with the time of day.
int64_t CardSimulator::LastFirmwareChunkNs(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cards[path].nLastChunkNs;
}

// A firmware chunk record: kind, payload length, CRC of the payload (signed-shift variant from 0),
// a zero word, the image's total length and the payload's offset, all big-endian.
void CardSimulator::TakeFirmwareChunk(Card& card, const uint8_t* pRecord, uint32_t nLength) {
    if (nLength < 20) return;
    const uint32_t nPayload = Be16(pRecord + 2);
    const uint32_t nTotal = Be32(pRecord + 12);
    const uint32_t nOffset = Be32(pRecord + 16);
    // The length is compared first, so the CRC never runs past the end of the record.
    const bool bCrc = nPayload + 20 == nLength && FirmwareCrc(pRecord + 20, nPayload) == Be32(pRecord + 4);
    // The offset must equal the bytes received so far, so a repeated or skipped chunk is refused.
    // After 988 bytes at offset 0, the next one must start at 988.
    const bool bGood =
        Be16(pRecord) == 1 && bCrc && Be32(pRecord + 8) == 0 && nOffset == card.firmware.size() && nPayload <= 988;
    // An entry reads like "988 512 1500 crc-ok". The last word covers length and CRC only, so a
    // chunk with a wrong offset can say crc-ok and still be refused.
    card.firmwareChunks.push_back(std::to_string(nOffset) + " " + std::to_string(nPayload) + " " +
                                  std::to_string(nTotal) + " " + (bCrc ? "crc-ok" : "crc-bad"));
    if (!bGood) return;
    card.nLastChunkNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    card.firmware.insert(card.firmware.end(), pRecord + 20, pRecord + 20 + nPayload);
    // The total of the chunk just taken decides. For an image of 1500 bytes, 988 and then 512
    // complete it and programming starts at 0.
    if (card.firmware.size() == nTotal) {
        card.bProgramming = true;
        card.nProgress = 0;
    }
}

// The card programs in four steps, one per progress read.
void CardSimulator::AdvanceProgramming(Card& card) {
    // Reads during programming show 25, 50, 75 and 100, and further ones stay at 100.
    if (card.bProgramming && card.nProgress < 100) card.nProgress = static_cast<uint16_t>(card.nProgress + 25);
    // The progress is the low half of a big-endian 32-bit word, so 75 is stored as 00 00 00 4B.
    const uint8_t word[4] = {0, 0, static_cast<uint8_t>(card.nProgress >> 8), static_cast<uint8_t>(card.nProgress)};
    for (int i = 0; i < 4; ++i) card.memory[0x31518 + i] = word[i];
}

// Builds an eight-byte header of status, command, data length and request id, all big-endian,
// followed by the data. Four data bytes make a frame of 12. It wakes nobody; Control notifies once
// all answers are queued.
void CardSimulator::QueueAck(Channel& channel, uint16_t nStatus, uint16_t nCommand, uint16_t nRequestId,
                             const uint8_t* pScd, uint16_t nScdLength) {
    uint8_t* pFrame = channel.packets.Push(8u + nScdLength);
    PutBe16(pFrame, nStatus);
    PutBe16(pFrame + 2, nCommand);
    PutBe16(pFrame + 4, nScdLength);
    PutBe16(pFrame + 6, nRequestId);
    if (nScdLength > 0) memcpy(pFrame + 8, pScd, nScdLength);
}

void CardSimulator::AnswerCommand(Card& card, Channel& channel, const uint8_t* pFrame, uint32_t nLength) {
    // Recorded before any check, so CommandFrames also shows frames that are too short or go
    // unanswered.
    m_commands.Add(pFrame, nLength);
    if (nLength < 8 || m_faults.bSilent) return;
    const uint16_t nCommand = Be16(pFrame + 2);
    const uint16_t nRequestId = Be16(pFrame + 6);
    m_scd.clear();
    uint16_t nAckCommand = 0;
    if (nCommand == 0x0800 && nLength >= 20) {
        const uint64_t nAddress = Be64(pFrame + 8);
        uint16_t nAsk = Be16(pFrame + 18);
        // Shortens the answer without an error, so the host gets fewer bytes than it asked for; 0
        // turns the limit off.
        if (m_faults.nMaxReadScd != 0 && nAsk > m_faults.nMaxReadScd) nAsk = m_faults.nMaxReadScd;
        // Advanced before the bytes are copied, so the first read during programming already
        // answers 25.
        if (nAddress == 0x31518) AdvanceProgramming(card);
        if (m_faults.nAckStatus == 0)
            for (uint16_t i = 0; i < nAsk; ++i) m_scd.push_back(card.memory[nAddress + i]);
        nAckCommand = 0x0801;
    } else if (nCommand == 0x0802 && nLength >= 16) {
        const uint64_t nAddress = Be64(pFrame + 8);
        const uint32_t nData = nLength - 16;
        // Chunks go to the firmware image and not to the register memory. The acknowledgement
        // below is the same when TakeFirmwareChunk refuses one, so a refusal shows only in
        // FirmwareChunks and FirmwareImage.
        if (m_faults.nAckStatus == 0 && nAddress == 0x200004)
            TakeFirmwareChunk(card, pFrame + 16, nData);
        else if (m_faults.nAckStatus == 0)
            for (uint32_t i = 0; i < nData; ++i) card.memory[nAddress + i] = pFrame[16 + i];
        // A write is answered with four bytes, a zero half-word and the number of bytes written,
        // which is 0 when a fault status is set.
        m_scd.resize(4);
        PutBe16(m_scd.data(), 0);
        PutBe16(m_scd.data() + 2, m_faults.nAckStatus == 0 ? static_cast<uint16_t>(nData) : 0);
        nAckCommand = 0x0803;
    } else {
        // Other commands land here, and so do reads under 20 bytes and writes under 16. The stale
        // and pending faults do not apply to this answer.
        QueueAck(channel, 0x8001, static_cast<uint16_t>(nCommand + 1), nRequestId, nullptr, 0);
        return;
    }
    const uint16_t nScdLength = static_cast<uint16_t>(m_scd.size());
    // Same command and data but the previous request id, so a host that ignores the id would
    // accept it. For id 0 the cast wraps to 65535.
    if (m_faults.bStaleFirst)
        QueueAck(channel, 0, nAckCommand, static_cast<uint16_t>(nRequestId - 1), m_scd.data(), nScdLength);
    // Two zero bytes and then 500 in big-endian order. The real answer is queued after these, so
    // the host must read past them.
    const uint8_t pendingScd[4] = {0, 0, 0x01, 0xF4};
    for (int i = 0; i < m_faults.nPendingAcks; ++i) QueueAck(channel, 0, 0x0805, nRequestId, pendingScd, 4);
    QueueAck(channel, m_faults.nAckStatus, nAckCommand, nRequestId, m_scd.data(), nScdLength);
}

// Called with the lock held; the wait gives it up so that writes, closes and cancels can go on
// meanwhile.
int CardSimulator::ReadPacket(Card& card, uint32_t nAddress, uint8_t* pBuffer, uint32_t nSize, uint32_t* pnReturned,
                              uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest, std::unique_lock<std::mutex>& lock) {
    auto found = card.channels.find(nAddress);
    if (found == card.channels.end()) return LIBLC_ERROR_INVALID_PARAM;
    if (m_faults.bEmptyRead) {
        *pnReturned = 0;
        return 0;
    }
    // Cancel looks at bPending. The cancel mark is cleared here so that one from an earlier use of
    // the request does not end this read.
    pRequest->bPending = true;
    pRequest->bCancelled = false;
    // The channel is looked up on each wake, because a free or close during the wait may have
    // erased it and made the first iterator invalid.
    const auto ready = [&] {
        auto channel = card.channels.find(nAddress);
        return pRequest->bCancelled || channel == card.channels.end() || !channel->second.packets.Empty();
    };
    bool bReady = true;
    if (nTimeoutMs == LC_WAIT_FOREVER)
        m_changed.wait(lock, ready);
    else
        bReady = m_changed.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), ready);
    pRequest->bPending = false;
    // Only a cancel waits for a read's end, and it marks the request before it waits.
    if (pRequest->bCancelled) m_changed.notify_all();
    if (!bReady) return LIBLC_ERROR_TIMEOUT;
    auto channel = card.channels.find(nAddress);
    // A cancel wins over a packet that is already there; the packet stays queued for the next
    // read.
    if (pRequest->bCancelled || channel == card.channels.end()) return LIBLC_ERROR_CANCELED;
    *pnReturned = channel->second.packets.Pop(pBuffer, nSize);
    return 0;
}

int CardSimulator::Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                           uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) {
    // Held for the whole request, except during a write delay and while a read waits.
    std::unique_lock<std::mutex> lock(m_mutex);
    Card* pCard = CardOfHandle(hDevice);
    if (pCard == nullptr) return LIBLC_ERROR_INVALID_PARAM;
    const uint8_t* pInBytes = static_cast<const uint8_t*>(pIn);
    uint8_t* pOutBytes = static_cast<uint8_t*>(pOut);
    *pnReturned = 0;
    switch (nCode) {
    case LC_IOCTL_DRIVER_VERSION:
        if (nOutSize < 4) return LIBLC_ERROR_OVERFLOW;
        PutLe32(pOutBytes, pCard->spec.nDriverVersion);
        *pnReturned = 4;
        return 0;
    case LC_IOCTL_PCI_INFO:
        if (nOutSize < LC_PCI_RECORD_SIZE) return LIBLC_ERROR_OVERFLOW;
        memset(pOutBytes, 0, LC_PCI_RECORD_SIZE);
        PutLe32(pOutBytes, 0x1234 | (0x7001u << 16));
        PutLe32(pOutBytes + 4, pCard->spec.nLocation);
        PutLe32(pOutBytes + 12, pCard->spec.nPortCount);
        *pnReturned = LC_PCI_RECORD_SIZE;
        return 0;
    case LC_IOCTL_OPEN_CHANNEL: {
        if (nInSize < 4 || nOutSize < LC_OPEN_CHANNEL_RESULT_SIZE) return LIBLC_ERROR_INVALID_PARAM;
        const uint16_t nPort = static_cast<uint16_t>(pInBytes[0] | (pInBytes[1] << 8));
        // Each open takes a new number, so opening one port twice gives two independent channels.
        const uint16_t nChannel = pCard->nNextChannel++;
        // The address has the port in its low half and the channel number in its high half: port 0
        // and channel 3 give 0x00030000. The host rebuilds it from the number returned below.
        Channel& channel = pCard->channels[nPort | (static_cast<uint32_t>(nChannel) << 16)];
        channel.nPort = nPort;
        channel.hOwner = hDevice;
        memset(pOutBytes, 0, LC_OPEN_CHANNEL_RESULT_SIZE);
        pOutBytes[0] = static_cast<uint8_t>(nChannel);
        pOutBytes[1] = static_cast<uint8_t>(nChannel >> 8);
        PutLe32(pOutBytes + 4, pCard->spec.nMaxTransfer);
        *pnReturned = LC_OPEN_CHANNEL_RESULT_SIZE;
        return 0;
    }
    case LC_IOCTL_CHANNEL_INFO:
        if (nInSize < 4 || nOutSize < LC_CHANNEL_INFO_SIZE || pCard->channels.count(U32(pInBytes)) == 0)
            return LIBLC_ERROR_INVALID_PARAM;
        memset(pOutBytes, 0, LC_CHANNEL_INFO_SIZE);
        PutLe32(pOutBytes, U32(pInBytes));
        PutLe32(pOutBytes + 4, pCard->spec.nMaxTransfer);
        *pnReturned = LC_CHANNEL_INFO_SIZE;
        return 0;
    case LC_IOCTL_SET_CHANNEL_CONFIG:
        if (nInSize < LC_CONFIG_RECORD_SIZE) return LIBLC_ERROR_INVALID_PARAM;
        m_lastConfig = {U32(pInBytes), U32(pInBytes + 4), U32(pInBytes + 8), U32(pInBytes + 12)};
        return 0;
    case LC_IOCTL_FREE_CHANNEL:
        // A channel that was already freed, or went with its handle, gives the error. Otherwise
        // the notify wakes a read blocked on it.
        if (nInSize < 4 || pCard->channels.erase(U32(pInBytes)) == 0) return LIBLC_ERROR_INVALID_PARAM;
        m_changed.notify_all();
        return 0;
    case LC_IOCTL_PROCESS_INFO:
        if (nOutSize < LC_PROCESS_INFO_SIZE) return LIBLC_ERROR_OVERFLOW;
        {
            memset(pOutBytes, 0, LC_PROCESS_INFO_SIZE);
            // Works on a copy, so the computed count does not overwrite what SetProcessInfo
            // stored. With bFixed the stored numbers are reported as they are.
            SimProcessInfo info = m_processInfo;
            if (!info.bFixed) {
                // A set, so several handles of one process count once. Only channels on port 0 are
                // counted.
                std::set<int> processes;
                for (const auto& [address, channel] : pCard->channels) {
                    const int nProcess = m_owners.count(channel.hOwner) != 0 ? m_owners[channel.hOwner] : 0;
                    // A process that has ended holds nothing: the system closed its handles.
                    if (channel.nPort == 0 && (nProcess == 0 || kill(nProcess, 0) == 0 || errno != ESRCH))
                        processes.insert(nProcess);
                }
                info.nCount = static_cast<uint32_t>(processes.size());
                // With nMax at 2, two processes are allowed and a third makes this 0.
                info.nAllowed = info.nCount <= info.nMax ? 1 : 0;
            }
            PutLe32(pOutBytes, info.nCount);
            PutLe32(pOutBytes + 4, info.nMax);
            PutLe32(pOutBytes + 8, info.nAllowed);
            *pnReturned = LC_PROCESS_INFO_SIZE;
            return 0;
        }
    case LC_IOCTL_LOG_LEVEL:
        if (nInSize < 4) return LIBLC_ERROR_INVALID_PARAM;
        m_nLogLevel = static_cast<int>(U32(pInBytes));
        return 0;
    case LC_IOCTL_INFO_STRING: {
        const char text[] = "Nivra LC simulated driver";
        if (nOutSize < sizeof text) return LIBLC_ERROR_OVERFLOW;
        // The size includes the terminating zero, so the host receives a complete C string.
        memcpy(pOutBytes, text, sizeof text);
        *pnReturned = sizeof text;
        return 0;
    }
    case LC_IOCTL_WRITE_REGISTER:
        if (nInSize < LC_REGISTER_RECORD_SIZE) return LIBLC_ERROR_INVALID_PARAM;
        // Driver registers are kept apart from the card's memory; the record holds the address at
        // byte 4 and the value at byte 12.
        pCard->driverRegisters[U32(pInBytes + 4)] = U32(pInBytes + 12);
        return 0;
    case LC_IOCTL_WRITE: {
        if (nInSize < LC_TRANSFER_RECORD_SIZE) return LIBLC_ERROR_INVALID_PARAM;
        const uint32_t nAddress = U32(pInBytes);
        const uint32_t nLength = U32(pInBytes + 4);
        auto channel = pCard->channels.find(nAddress);
        if (channel == pCard->channels.end()) return LIBLC_ERROR_INVALID_PARAM;
        if (m_faults.nWriteDelayMs != 0) {
            // The lock is released so that other calls can run during the delay. One may free the
            // channel, so it is looked up again afterwards.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.nWriteDelayMs));
            lock.lock();
            channel = pCard->channels.find(nAddress);
            if (channel == pCard->channels.end()) return LIBLC_ERROR_INVALID_PARAM;
        }
        const uint8_t* pFrame = TransferBuffer(pInBytes);
        // The length check comes first because the address reaches to byte 15. The busy answer
        // skips AnswerCommand, so the chunk is neither recorded nor stored, but progress reads
        // start to advance.
        if (m_faults.bUpgradeBusy && nLength >= 16 && Be16(pFrame + 2) == 0x0802 && Be64(pFrame + 8) == 0x200004) {
            pCard->bProgramming = true;
            return LIBLC_ERROR_BUSY;
        }
        // Only port 0 takes commands. Writes on other ports succeed and their data is dropped.
        if (channel->second.nPort == 0) AnswerCommand(*pCard, channel->second, TransferBuffer(pInBytes), nLength);
        m_changed.notify_all();
        *pnReturned = nLength;
        return 0;
    }
    case LC_IOCTL_READ:
        if (nInSize < LC_TRANSFER_RECORD_SIZE) return LIBLC_ERROR_INVALID_PARAM;
        return ReadPacket(*pCard, U32(pInBytes), TransferBuffer(pInBytes), U32(pInBytes + 4), pnReturned, nTimeoutMs,
                          pRequest, lock);
    default: return LIBLC_ERROR_NOT_SUPPORTED;
    }
}

// Returns only after the read has ended, so the caller may then reuse the request and its buffer.
// With no read pending it leaves no mark behind.
int CardSimulator::Cancel(LC_HANDLE, LC_IO_REQUEST* pRequest) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!pRequest->bPending) return LIBLC_ERROR_NOT_FOUND;
    pRequest->bCancelled = true;
    m_changed.notify_all();
    // The wait gives up the lock, which the read needs to wake and clear bPending.
    m_changed.wait(lock, [&] { return !pRequest->bPending; });
    return 0;
}
