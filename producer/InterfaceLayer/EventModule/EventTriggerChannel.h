// The card's event packets, read from an asynchronous channel on its last port: each packet's
// tag, length, alignment and CRC are checked before its message is handed on.
#pragma once

#include "GenTLTypes.h"
#include "InnerStatus.h"

#include <cstdint>

class CDriverChannel;
class CDriverPort;

const int32_t NIVRA_ERR_CRC = static_cast<int32_t>(0x8000004D);
const uint8_t LC_EVENT_TAG = 0xC0;
const int32_t LC_EVENT_HEADER_SIZE = 8;

class CEventTriggerChannel {
public:
    ~CEventTriggerChannel();
    int32_t Init(CDriverPort* pPort);
    // The packet as read, header first; *pnSize becomes its message length.
    int32_t ReadEvent(uint8_t* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs);
    int32_t CancelEvent();

private:
    bool m_bInit = false;
    CDriverChannel* m_pcChannel = nullptr;
    int32_t m_nMaxTransfer = 0;
};
