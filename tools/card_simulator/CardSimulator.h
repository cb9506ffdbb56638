// A simulated light-controller card driver: card interfaces with PCI records and ports, channels
// answering GenCP over a register file, event packets, cancellation and fault modes. It serves the
// card driver library through its driver link.
#pragma once

#include "CommandLog.h"
#include "LibLightController/LCDriverLink.h"
#include "PacketQueue.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct SimCardSpec {
    std::string path;
    std::string description = "Nivra light controller";
    uint32_t nLocation = 0;   // bits 8..15 bus, 3..7 device, 0..2 function
    uint16_t nPortCount = 4;  // 0 is what a card without the word reports
    uint32_t nMaxTransfer = 1024;
    uint32_t nDriverVersion = 0x01000000;
};

// How the simulated card answers GenCP commands.
struct SimFaults {
    int nPendingAcks = 0;        // pending acknowledges before each answer
    uint16_t nAckStatus = 0;     // GenCP status of every answer
    bool bSilent = false;        // no answer at all
    bool bStaleFirst = false;    // an answer with the previous request id before each answer
    uint16_t nMaxReadScd = 0;    // at most this many bytes per read answer (0: as asked)
    uint32_t nWriteDelayMs = 0;  // each channel write takes this long
    bool bEmptyRead = false;     // reads return 0 bytes
    int nRefuseOpen = 0;         // the driver refuses opens with this library status (0: none)
    bool bUpgradeBusy = false;   // the driver refuses firmware writes as busy: the card upgrades already
};

// Without a fixed answer, the count is the processes with a channel open on the card's port 0
// and the open is allowed while the count is within the maximum.
struct SimProcessInfo {
    bool bFixed = false;
    uint32_t nCount = 1;
    uint32_t nMax = 1;
    uint32_t nAllowed = 1;
};

class CardSimulator : public ILCDriverLink {
public:
    explicit CardSimulator(std::vector<SimCardSpec> cards);

    // Replaces the present cards, as a new enumeration will see them.
    void SetCards(std::vector<SimCardSpec> cards);
    void SetFaults(const SimFaults& faults);
    void SetProcessInfo(const SimProcessInfo& info);
    // The maximum transfer length the card's channels report from now on.
    void SetMaxTransfer(const std::string& path, uint32_t nLength);
    void SetListFailure(int nStatus);
    void SetRegisterBytes(const std::string& path, uint64_t nAddress, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> RegisterBytes(const std::string& path, uint64_t nAddress, size_t nLength);
    // The value last written to a driver register of the card (by the register-write control).
    uint32_t DriverRegister(const std::string& path, uint32_t nAddress);
    // Queues a packet on every channel open on the card's port (as its event channel receives it).
    void PushPacket(const std::string& path, uint16_t nPort, const std::vector<uint8_t>& packet);
    // Every GenCP command frame the host sent, in order.
    std::vector<std::vector<uint8_t>> CommandFrames();
    // The client process behind a handle; the process information counts processes, not handles.
    void SetHandleOwner(LC_HANDLE hDevice, int nProcess);
    int OpenHandles();
    int OpenChannels();
    int LastLogLevel();
    std::vector<uint32_t> LastConfigRecord();
    // Each firmware chunk the card took, "offset length total crc-ok" in order, then the image.
    std::vector<std::string> FirmwareChunks(const std::string& path);
    std::vector<uint8_t> FirmwareImage(const std::string& path);
    // The monotonic clock (ns) when the card took its last firmware chunk, 0 before any.
    int64_t LastFirmwareChunkNs(const std::string& path);

    int ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) override;
    int Open(const char* pPath, LC_HANDLE* phDevice) override;
    void Close(LC_HANDLE hDevice) override;
    int Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut, uint32_t nOutSize,
                uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) override;
    int Cancel(LC_HANDLE hDevice, LC_IO_REQUEST* pRequest) override;

private:
    struct Channel {
        uint16_t nPort = 0;
        LC_HANDLE hOwner = 0;
        PacketQueue packets;
    };
    struct Card {
        SimCardSpec spec;
        std::map<uint64_t, uint8_t> memory;
        std::map<uint32_t, uint32_t> driverRegisters;
        std::map<uint32_t, Channel> channels;  // by channel address
        uint16_t nNextChannel = 1;
        std::vector<std::string> firmwareChunks;
        std::vector<uint8_t> firmware;
        int64_t nLastChunkNs = 0;
        bool bProgramming = false;  // the whole image arrived: each progress read advances the card
        uint16_t nProgress = 0;
    };

    Card* CardOfHandle(LC_HANDLE hDevice);
    void TakeFirmwareChunk(Card& card, const uint8_t* pRecord, uint32_t nLength);
    void AdvanceProgramming(Card& card);
    void AnswerCommand(Card& card, Channel& channel, const uint8_t* pFrame, uint32_t nLength);
    void QueueAck(Channel& channel, uint16_t nStatus, uint16_t nCommand, uint16_t nRequestId, const uint8_t* pScd,
                  uint16_t nScdLength);
    int ReadPacket(Card& card, uint32_t nAddress, uint8_t* pBuffer, uint32_t nSize, uint32_t* pnReturned,
                   uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest, std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_present;
    std::map<std::string, Card> m_cards;
    std::map<LC_HANDLE, std::string> m_handles;
    std::map<LC_HANDLE, int> m_owners;
    LC_HANDLE m_nNextHandle = 100;
    SimFaults m_faults;
    SimProcessInfo m_processInfo;
    int m_nListFailure = 0;
    int m_nLogLevel = -1;
    std::vector<uint32_t> m_lastConfig;
    CommandLog m_commands;
    // The data of the answer being made, reused from command to command.
    std::vector<uint8_t> m_scd;
};
