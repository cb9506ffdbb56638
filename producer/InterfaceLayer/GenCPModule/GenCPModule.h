// Register access to one card with the GenICam Control Protocol over a synchronous channel on the
// card's port 0: one command in flight, chunks that fit one 1024-byte transfer, three attempts.
#pragma once

#include "DriverLayer/LightController/DriverProxy.h"
#include "Tools/Upgrade/Upgradable.h"
#include "Tools/ZorbThread.h"
#include "XmlParser/XmlNodes.h"

#include <atomic>
#include <cstdint>

const uint64_t GENCP_UPGRADE_DATA_ADDRESS = 0x200004;
const uint64_t GENCP_UPGRADE_PROGRESS_ADDRESS = 0x31518;

class CGenCPModule : public IPort, public IUpgradable {
public:
    CGenCPModule();
    explicit CGenCPModule(const char* pInterfaceName);
    ~CGenCPModule() override;
    CGenCPModule(const CGenCPModule&) = delete;
    CGenCPModule& operator=(const CGenCPModule&) = delete;

    int32_t Init(CDriverPort* pPort);
    int32_t ReadMemory(uint64_t nAddress, void* pBuffer, int64_t nLength);
    int32_t WriteMemory(uint64_t nAddress, const void* pData, int32_t nLength);
    // The register face the description's node map reads and writes through; a length of 0 is refused.
    int32_t Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) override;
    int32_t Write(uint64_t nAddress, const void* pData, uint64_t nLength) override;
    int32_t GetProcessInfo(uint32_t* pnCount, uint32_t* pnMax, bool* pbAllowed);
    // The upgrade lock is the interface's GenCP lock, taken once per firmware chunk.
    void SetUpgradeLock(ZORB_LOCK* pLock) { m_pUpgradeLock = pLock; }
    int32_t WriteFirmware(const uint8_t* pImage, uint32_t nLength) override;
    int32_t GetProgress(int32_t* pnProgress) override;
    void Abort() override { m_bAbort = true; }
    // Tells the driver whether an upgrade runs, through the channel's configuration.
    int32_t SetUpgradeStatus(bool bUpgrading);

private:
    void Reset();
    uint16_t NextRequestId();
    // The frames received for one command: the first came back with the command itself.
    struct ANSWER_READS {
        bool bFirstTaken;
        int32_t nFirstStatus;
        int32_t nSize;
    };
    int32_t SendFrame(uint32_t nLength, uint64_t nAddress, const char* pFunction, const char* pFormat,
                      ANSWER_READS* pReads);
    // The next frame of the command's answer into the receive buffer (its size in the reads); a status.
    int32_t NextFrame(ANSWER_READS* pReads);

    bool m_bInit;
    // Long enough for a whole interface id.
    char m_name[2 * 64 + 16];
    uint8_t* m_pSendBuffer;
    uint8_t* m_pRecvBuffer;
    int32_t m_nBufferSize;
    CDriverChannel* m_pChannel;
    ZORB_LOCK m_lock;
    uint16_t m_nRequestId;
    ZORB_LOCK* m_pUpgradeLock = nullptr;
    std::atomic<bool> m_bAbort{false};
    std::atomic<int32_t> m_nProgress{0};
};
