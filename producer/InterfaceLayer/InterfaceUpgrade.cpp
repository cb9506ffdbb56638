// The Interface module's firmware upgrade: started from the port, register access blocked while
// it runs, the driver told when it starts and ends.
#include "InterfaceLayer/GenCPModule/GenCPModule.h"
#include "InterfaceLayer/InterfaceLayer.h"
#include "Logger/NivraLog.h"
#include "Tools/Upgrade/UpgradeProc.h"

#include <new>

namespace {

// Shared by LoadUpgradeFile and GetUpgradeProcess, so a handle that may not start an upgrade may
// not poll one either.
bool MayUpgrade(uint32_t nAccess) { return nAccess == 2 || nAccess == 3; }

}  // namespace

// Changes the local flag first and then passes the state to the GenCP channel. The flag keeps its
// new value even if the channel is gone or refuses, so a failure is only logged and returned. The
// flag is atomic because UpgradeFinishedCB gets here without m_upgradeLock.
int32_t CInterfaceLayer::SetUpgrading(bool bUpgrading, const char* pFunction) {
    m_bUpgrading = bUpgrading;
    const int32_t nRet =
        m_pcGenCpChannel != nullptr ? m_pcGenCpChannel->SetUpgradeStatus(bUpgrading) : NIVRA_ERR_NOT_INITIALIZED;
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, m_sIfaceID, "Set Upgrade Status failed, Status[%d], nRet[%#x]",
                  bUpgrading ? 1 : 0, nRet);
    return nRet;
}

int32_t CInterfaceLayer::LoadUpgradeFile(const char* sFilePath) {
    const char* pFunction = "CInterfaceLayer::LoadUpgradeFile";
    if (!m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_bInit[%d]", 0);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    // Held until the upgrade has started or failed, so of two simultaneous calls the second finds
    // the flag set and is refused.
    CZorbLockGuard guard(&m_upgradeLock);
    if (m_bUpgrading) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Device is upgrading, nRet[%#x]", NIVRA_ERR_UPGRADE_RUNNING);
        return NIVRA_ERR_UPGRADE_RUNNING;
    }
    if (!MayUpgrade(m_nAccess)) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Access denied, nAccess[%d], nRet[%#x]",
                  static_cast<int>(m_nAccess), NIVRA_ERR_ACCESS_DENIED);
        return NIVRA_ERR_ACCESS_DENIED;
    }
    int32_t nRet = 0;
    // The object is kept after an upgrade ends, which lets GetUpgradeProcess still report progress
    // and a later upgrade reuse it.
    if (m_pcUpgrade == nullptr) {
        m_pcUpgrade = new (std::nothrow) CUpgradeProc();
        if (m_pcUpgrade == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new Upgrade failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
            return NIVRA_ERR_RESOURCE;
        }
    }
    // An object whose Init failed stays, and the next attempt initialises it again.
    if (!m_pcUpgrade->IsInitialised()) {
        // The channel receives the GenCP lock before Init is given the channel.
        m_pcGenCpChannel->SetUpgradeLock(m_pGenCPLock);
        if ((nRet = m_pcUpgrade->Init(m_pcGenCpChannel)) != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Init UpdateProc failed, nRet[%#x]", nRet);
            SetUpgrading(false, pFunction);
            return nRet;
        }
    }
    if ((nRet = m_pcUpgrade->SetUpgFilePathName(sFilePath)) != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "SetUpgFilePathName failed, nRet[%#x]", nRet);
        SetUpgrading(false, pFunction);
        return nRet;
    }
    // The callback is registered before Start, so that even an upgrade that ends at once is
    // reported.
    m_pcUpgrade->SetFinishedCallback(&CInterfaceLayer::UpgradeFinishedCB, this);
    // The state is raised before Start. If it were raised afterwards, a quick finish could clear
    // it first, and the late true would then make later calls fail with NIVRA_ERR_UPGRADE_RUNNING.
    SetUpgrading(true, pFunction);
    // Start runs only if the file was read, and nRet keeps the status of the step that failed.
    // Either failure takes the raised state back.
    if ((nRet = m_pcUpgrade->ReadUpgFile()) != 0 || (nRet = m_pcUpgrade->Start()) != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Start upgrade failed, nRet[%#x]", nRet);
        SetUpgrading(false, pFunction);
        return nRet;
    }
    NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, m_sIfaceID, "LoadUpgradeFile success, strFilePathName[%s]", sFilePath);
    return 0;
}

// Polling is not purely a read, since it also ends the upgrading state when the upgrade has failed
// or is complete.
int32_t CInterfaceLayer::GetUpgradeProcess(int32_t* pnProcess) {
    const char* pFunction = "CInterfaceLayer::GetUpgradeProcess";
    CZorbLockGuard guard(&m_upgradeLock);
    if (pnProcess == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, pnProcess is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    if (m_pcUpgrade == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_pcUpgrade is null, nRet[%#x]",
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (!MayUpgrade(m_nAccess)) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Access denied, m_nAccess[%d], nRet[%#x]",
                  static_cast<int>(m_nAccess), NIVRA_ERR_ACCESS_DENIED);
        return NIVRA_ERR_ACCESS_DENIED;
    }
    const int32_t nRet = m_pcUpgrade->GetProcess(pnProcess);
    // Progress above 99 counts as complete: 99 leaves the state alone, 100 clears it. The progress
    // value is tested only when GetProcess succeeded.
    if (nRet != 0 || *pnProcess > 99) {
        SetUpgrading(false, pFunction);
        if (nRet != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Set Upgrade Status[%d] error, nRet[%#x]", 0, nRet);
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Upgrade Process[%d], nRet[%#x]", *pnProcess, nRet);
        }
    }
    return nRet;
}

// Static so that it can be passed as a plain function pointer; pUser is the object that
// LoadUpgradeFile registered. That object must therefore outlive the upgrade.
int32_t CInterfaceLayer::UpgradeFinishedCB(void* pUser) {
    if (pUser == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::UpgradeFinishedCB", "",
                  "Invalid parameter, pUser is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    return static_cast<CInterfaceLayer*>(pUser)->SetUpgrading(false, "CInterfaceLayer::UpgradeFinishedCB");
}

void CInterfaceLayer::ReleaseUpgrade() {
    CZorbLockGuard guard(&m_upgradeLock);
    if (m_pcUpgrade == nullptr) return;
    delete m_pcUpgrade;
    m_pcUpgrade = nullptr;
    // Checked after the delete, so if the finish callback has already cleared the flag the channel
    // is not told twice. The channel must still exist at this point, otherwise SetUpgrading can
    // only clear the flag.
    if (m_bUpgrading) SetUpgrading(false, "CInterfaceLayer::ReleaseUpgrade");
}
