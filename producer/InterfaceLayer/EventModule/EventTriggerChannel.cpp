/*
 * Opens a driver channel for event packets and hands on a packet once its framing has been
 * checked. Init creates the channel and notes its largest transfer; ReadEvent then waits for one
 * packet and tests size, tag, length and CRC in that order, so that the bytes a test reads are
 * known to have arrived. CancelEvent has to come from another thread than the reader's, which is
 * blocked inside ReadEvent.
 */
#include "InterfaceLayer/EventModule/EventTriggerChannel.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"

#include <algorithm>
#include <new>

CEventTriggerChannel::~CEventTriggerChannel() { delete m_pcChannel; }

int32_t CEventTriggerChannel::Init(CDriverPort* pPort) {
    const char* pFunction = "CEventTriggerChannel::Init";
    if (m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Channel has been init, m_bInit[%d], nRet[%#x]", 1, NIVRA_ERR_IN_USE);
        return NIVRA_ERR_IN_USE;
    }
    m_pcChannel = new (std::nothrow) CDriverChannel();
    if (m_pcChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "new EventTriggerChannel failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    const int32_t nRet = m_pcChannel->Init(pPort, true);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Init port failed, nRet[%#x]", nRet);
        // With the member back at null, ReadEvent and CancelEvent answer NIVRA_ERR_NOT_INITIALIZED
        // and Init can be tried again.
        delete m_pcChannel;
        m_pcChannel = nullptr;
        return nRet;
    }
    m_nMaxTransfer = m_pcChannel->GetMaxPacketSize();
    m_bInit = true;
    return 0;
}

int32_t CEventTriggerChannel::ReadEvent(uint8_t* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs) {
    const char* pFunction = "CEventTriggerChannel::ReadEvent";
    if (m_pcChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid parameter, m_pcChannel[%p]",
                  static_cast<void*>(m_pcChannel));
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pBuffer == nullptr || pnSize == nullptr) return NIVRA_ERR_PARAMETER;
    const int32_t nCallerSize = *pnSize;
    int32_t n = std::min(*pnSize, m_nMaxTransfer);
    int32_t nRet = m_pcChannel->ReadAsync(pBuffer, &n, nTimeoutMs);
    if (nRet != 0) {
        *pnSize = 0;
        return nRet;
    }
    *pnSize = 0;
    // *pnSize stays 0 until the last test has passed, so a rejected packet leaves the caller with
    // length 0.
    if (n < LC_EVENT_HEADER_SIZE) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Event size error %d", n);
        return GC_ERR_INVALID_VALUE;
    }
    if (pBuffer[0] != LC_EVENT_TAG) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "ReadEvent data err EventCmdId[%x]", pBuffer[0]);
        return GC_ERR_INVALID_VALUE;
    }
    const int32_t nMessage = (pBuffer[6] << 8) | pBuffer[7];
    // The message is padded to a multiple of 4 and followed by a 4-byte CRC: 14 message bytes need
    // 2 of padding, so the packet must hold 8 + 14 + 2 + 4 = 28 bytes.
    const int32_t nPadding = (4 - nMessage % 4) % 4;
    if (LC_EVENT_HEADER_SIZE + nMessage + nPadding + 4 > n) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "",
                  "Message too large, Message Length[%d], packet length[%d], Alignbit[%d]", nMessage, n, nMessage % 4);
        return GC_ERR_INVALID_VALUE;
    }
    // The CRC starts at byte 4, covering the second half of the header and the message but not the
    // tag or padding; for 14 message bytes that is 18 bytes.
    const uint32_t nComputed = CRC32Update(0xFFFFFFFF, pBuffer + 4, static_cast<size_t>(nMessage) + 4);
    const uint8_t* pCrc = pBuffer + LC_EVENT_HEADER_SIZE + nMessage + nPadding;
    // Unlike the big-endian message length, the CRC is stored lowest byte first.
    const uint32_t nStored = pCrc[0] | (pCrc[1] << 8) | (pCrc[2] << 16) | (static_cast<uint32_t>(pCrc[3]) << 24);
    if (nComputed != nStored) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Calculated CRC[%#x], ParsedCRC[%#x], nLen[%d], nMsgLen[%d]",
                  nComputed, nStored, n, nMessage);
        return NIVRA_ERR_CRC;
    }
    if (nMessage > nCallerSize) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Event size[%d], OutBufferLen[%d]", nMessage, nCallerSize);
        return NIVRA_ERR_BUFFER_TOO_SMALL;
    }
    *pnSize = nMessage;
    return 0;
}

int32_t CEventTriggerChannel::CancelEvent() {
    if (m_pcChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    const int32_t nRet = m_pcChannel->CancelRead();
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, "CEventTriggerChannel::CancelEvent", "", "CancelAsyncRead failed, nRet[%#x]", nRet);
    return nRet;
}
