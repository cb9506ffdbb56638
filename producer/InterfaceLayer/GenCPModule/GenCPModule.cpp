/*
 * Reads and writes the card's registers by request and acknowledge, and sends firmware images
 * along the same path. ReadMemory and WriteMemory cut a transfer into chunks, build each request
 * in m_pSendBuffer, send it with SendFrame and collect frames with NextFrame until one carries the
 * request's id and the right command. The buffers and the id counter are shared, so requests have
 * to run one at a time under a lock. WriteFirmware wraps image chunks in records for WriteMemory,
 * and GetProgress joins the sending and the card's own work into one percentage. Init has to
 * succeed first.
 */
#include "InterfaceLayer/GenCPModule/GenCPModule.h"

#include "InnerStatus.h"
#include "LibLightController/LCRequestBound.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/ZorbSafeC.h"

#include <new>

namespace {

const uint16_t GENCP_FLAG_REQUEST_ACK = 0x4000;
const uint16_t GENCP_READMEM_CMD = 0x0800;
const uint16_t GENCP_READMEM_ACK = 0x0801;
const uint16_t GENCP_WRITEMEM_CMD = 0x0802;
const uint16_t GENCP_WRITEMEM_ACK = 0x0803;
const uint16_t GENCP_PENDING_ACK = 0x0805;
// A frame starts with four 16-bit big-endian fields: flags in a request or status in an answer,
// then command, SCD length and request id.
const int GENCP_PREFIX_SIZE = 8;
// A 1024-byte frame less the 8-byte prefix.
const int64_t GENCP_MAX_READ = 1016;
// A 1024-byte frame less the prefix and the 8-byte address.
const int32_t GENCP_MAX_WRITE = 1008;
const int32_t GENCP_FRAME_MAX = 1024;
const uint32_t GENCP_TIMEOUT_MS = 300;
// Attempts send a read request again; tries read again for the answer to a request already sent. A
// chunk that meets nothing but time-outs is given up after 3 x 3 waits of 300 ms, about 2.7 s,
// unless CLCRequestBound ends it sooner.
const int GENCP_ATTEMPTS = 3;
const int GENCP_TRIES = 3;
// Time since sending in which a pending acknowledge costs no try.
const int64_t GENCP_PENDING_WINDOW_MS = 10000;
// Time since sending in which ReadMemory passes over frames that do not match without using up a
// try; it equals three waits of 300 ms.
const int64_t GENCP_FOREIGN_WINDOW_MS = 900;

// Writing byte by byte makes the frame big-endian whatever the host's byte order.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

struct ACK_PREFIX {
    uint16_t nStatus;
    uint16_t nCommand;
    uint16_t nScdLength;
    uint16_t nRequestId;
};

// The acknowledge prefix of a received frame; false when the frame is too short for it or its SCD.
bool ParseAck(const uint8_t* pFrame, int32_t nSize, ACK_PREFIX& ack) {
    if (nSize < GENCP_PREFIX_SIZE) return false;
    ack = {Get16(pFrame), Get16(pFrame + 2), Get16(pFrame + 4), Get16(pFrame + 6)};
    // The SCD length comes from the card, so it is held against the bytes received: a 12-byte
    // frame may carry an SCD of 4, but not of 5. Callers may read the SCD once this is true.
    return GENCP_PREFIX_SIZE + ack.nScdLength <= nSize;
}

void BuildPrefix(uint8_t* pFrame, uint16_t nCommand, uint16_t nScdLength, uint16_t nRequestId) {
    Put16(pFrame, GENCP_FLAG_REQUEST_ACK);
    Put16(pFrame + 2, nCommand);
    Put16(pFrame + 4, nScdLength);
    Put16(pFrame + 6, nRequestId);
}

}  // namespace

CGenCPModule::CGenCPModule() : CGenCPModule("") {}

CGenCPModule::CGenCPModule(const char* pInterfaceName) {
    // Reset clears m_name and nulls the pointers without freeing them, so it runs before the name
    // is copied and before buffers exist.
    Reset();
    ZORB_InitLock(&m_lock);
    const int nRet = ZORB_SPRINTF_S(m_name, sizeof m_name, "%s", pInterfaceName != nullptr ? pInterfaceName : "");
    if (nRet < 0) ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", nRet);
}

CGenCPModule::~CGenCPModule() {
    delete m_pChannel;
    delete[] m_pRecvBuffer;
    delete[] m_pSendBuffer;
    ZORB_DestroyLock(&m_lock);
}

void CGenCPModule::Reset() {
    m_bInit = false;
    m_name[0] = '\0';
    m_pSendBuffer = nullptr;
    m_pRecvBuffer = nullptr;
    m_nBufferSize = 0;
    m_pChannel = nullptr;
    m_nRequestId = 0;
}

int32_t CGenCPModule::Init(CDriverPort* pPort) {
    if (m_bInit) return NIVRA_ERR_IN_USE;
    m_pChannel = new (std::nothrow) CDriverChannel();
    if (m_pChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::Init", m_name, "new CDriverChannel failed, nRet[%#x]",
                  NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    const int32_t nRet = m_pChannel->Init(pPort, false);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::Init", m_name, "Init channel failed, nRet[%#x]", nRet);
        return nRet;
    }
    m_nBufferSize = m_pChannel->GetMaxPacketSize();
    m_pRecvBuffer = new (std::nothrow) uint8_t[m_nBufferSize];
    if (m_pRecvBuffer == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::Init", m_name, "new recv buffer failed, nRet[%#x]",
                  NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    m_pSendBuffer = new (std::nothrow) uint8_t[m_nBufferSize];
    if (m_pSendBuffer == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::Init", m_name, "new send buffer failed, nRet[%#x]",
                  NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    // Set last, because the transfer methods take it as proof that the channel and both buffers
    // exist.
    m_bInit = true;
    return 0;
}

// Wraps from 65535 to 0, so an id tells apart just the recent requests. The caller must hold the
// lock that guards the send buffer.
uint16_t CGenCPModule::NextRequestId() { return ++m_nRequestId; }

// SendFrame has already issued the first read together with the write, so the first call here
// hands out that read's status and leaves nSize as it was filled in; later calls read again.
int32_t CGenCPModule::NextFrame(ANSWER_READS* pReads) {
    if (!pReads->bFirstTaken) {
        pReads->bFirstTaken = true;
        return pReads->nFirstStatus;
    }
    // The size is capacity going in and length coming out, so it is set anew for each read.
    pReads->nSize = GENCP_FRAME_MAX;
    return m_pChannel->Read(m_pRecvBuffer, &pReads->nSize, GENCP_TIMEOUT_MS);
}

// One frame from the send buffer and, issued behind it, the first read of the answer into the
// receive buffer (its status and size out); a channel result of 0 or less ends the operation.
int32_t CGenCPModule::SendFrame(uint32_t nLength, uint64_t nAddress, const char* pFunction, const char* pFormat,
                                ANSWER_READS* pReads) {
    *pReads = {false, 0, GENCP_FRAME_MAX};
    // The result speaks for the sending alone; the status of the read goes to nFirstStatus and is
    // judged when NextFrame hands it out.
    const int32_t nRet = m_pChannel->WriteRead(m_pSendBuffer, static_cast<int32_t>(nLength), m_pRecvBuffer,
                                               &pReads->nSize, &pReads->nFirstStatus, GENCP_TIMEOUT_MS);
    if (nRet > 0) return 0;
    // The format comes from the caller and must take a 64-bit address followed by an int status.
    NIVRA_LOG_WriteLog(NIVRA_LOG_ERROR, __FILE__, __LINE__, pFunction, m_name, pFormat, nAddress, nRet);
    // A transfer that moved nothing is a failed one.
    return nRet == 0 ? NIVRA_ERR_IO : nRet;
}

// Asks for at most 1016 bytes at a time and moves on by what the card gave: 2500 bytes take
// requests for 1016, 1016 and 468 if each is answered in full, while after an answer of 512 the
// next request starts 512 further on. Data copied before a failure stays in pBuffer.
int32_t CGenCPModule::ReadMemory(uint64_t nAddress, void* pBuffer, int64_t nLength) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    // Held for the whole transfer, since another request would overwrite both buffers.
    CZorbLockGuard guard(&m_lock);
    if (nLength <= 0) return 0;
    uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
    int64_t nOffset = 0;
    int64_t nRemaining = nLength;
    while (nRemaining > 0) {
        const uint64_t nChunkAddress = nAddress + static_cast<uint64_t>(nOffset);
        const uint16_t nAsk = static_cast<uint16_t>(nRemaining < GENCP_MAX_READ ? nRemaining : GENCP_MAX_READ);
        const uint16_t nRequestId = NextRequestId();
        // The SCD of a read request is 12 bytes: address (8), a zero field (2) and the byte count
        // (2), which makes a 20-byte frame. It is built once per chunk, so each attempt repeats
        // the same id and a late answer to an earlier attempt is still accepted.
        BuildPrefix(m_pSendBuffer, GENCP_READMEM_CMD, 12, nRequestId);
        Put64(m_pSendBuffer + 8, nChunkAddress);
        Put16(m_pSendBuffer + 16, 0);
        Put16(m_pSendBuffer + 18, nAsk);
        int32_t nStatus = 0;
        ACK_PREFIX answer = {};
        for (int nAttempt = 0; nAttempt < GENCP_ATTEMPTS; ++nAttempt) {
            const int64_t nStart = GetTickCountMs();
            ANSWER_READS reads = {};
            nStatus = SendFrame(20, nChunkAddress, "CGenCPModule::ReadMemory",
                                "Write error, nRegAddress[%llx], nRet[%#x]", &reads);
            if (nStatus != 0) return nStatus;
            bool bAnswered = false;
            int nTry = 0;
            while (nTry < GENCP_TRIES) {
                nStatus = NextFrame(&reads);
                if (nStatus == NIVRA_ERR_TIMEOUT) {
                    NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::ReadMemory", m_name,
                              "Read timeout, nRegAddress[%llx], CmdID[%d], RetryTimes[%d] ",
                              static_cast<unsigned long long>(nChunkAddress), nRequestId, nTry);
                    // This ends the whole transfer, without the tries and attempts that are left.
                    if (CLCRequestBound::Unanswering()) return nStatus;
                    ++nTry;
                    continue;
                }
                if (nStatus != 0) {
                    NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::ReadMemory", m_name,
                              "Read error, nRegAddress[%llx], nRet[%#x] ",
                              static_cast<unsigned long long>(nChunkAddress), nStatus);
                    // Leaves the tries but not the attempts: bAnswered is still false, so the
                    // request is sent again if an attempt remains.
                    break;
                }
                ACK_PREFIX ack = {};
                const bool bWhole = ParseAck(m_pRecvBuffer, reads.nSize, ack);
                // An SCD of at least 4 puts the card's time-out field, bytes 10 and 11, inside the
                // frame.
                if (bWhole && ack.nRequestId == nRequestId && ack.nCommand == GENCP_PENDING_ACK &&
                    ack.nScdLength >= 4) {
                    NIVRA_LOG(NIVRA_LOG_DEBUG, "CGenCPModule::ReadMemory", m_name,
                              "Read: pending ack, RegAddress[%llx], RetryTimes[%d], Timeout[%d]",
                              static_cast<unsigned long long>(nChunkAddress), nAttempt, Get16(m_pRecvBuffer + 10));
                    // A pending card has not answered: the time-out stands until a real answer comes.
                    nStatus = NIVRA_ERR_TIMEOUT;
                    // After 10 s each pending acknowledge costs a try, so a card that stays
                    // pending cannot hold the loop for ever.
                    if (GetTickCountMs() - nStart >= GENCP_PENDING_WINDOW_MS) ++nTry;
                    continue;
                }
                if (bWhole && ack.nRequestId == nRequestId && ack.nCommand == GENCP_READMEM_ACK) {
                    answer = ack;
                    bAnswered = true;
                    break;
                }
                nStatus = GC_ERR_INVALID_VALUE;
                NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::ReadMemory", m_name,
                          "Recv packet error, SendRequestId[%x], RecvRequestId[%x]", nRequestId,
                          bWhole ? ack.nRequestId : 0);
                // Such a frame can be a late answer to an earlier request. Passing over it at no
                // cost for 900 ms keeps a few of them from using up the tries; after that they
                // count, so a stream of them comes to an end.
                if (GetTickCountMs() - nStart >= GENCP_FOREIGN_WINDOW_MS) ++nTry;
            }
            if (!bAnswered) continue;
            // An error status from the card is retried like a missing answer; if the last attempt
            // ends this way, the mapped status goes to the caller.
            nStatus = MapGenCPStatusToGCError(answer.nStatus);
            if (nStatus != 0) {
                NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::ReadMemory", m_name,
                          "Ack packet status error, nRegAddress[%llx], nStatusCode[%d], nRet[%#x]",
                          static_cast<unsigned long long>(nChunkAddress), answer.nStatus, nStatus);
                continue;
            }
            break;
        }
        if (nStatus != 0) return nStatus;
        // An empty answer makes no progress; asking again cannot be told from a silent card.
        if (answer.nScdLength == 0) return GC_ERR_INVALID_VALUE;
        // A card that answers more than was asked gives no more than the buffer holds.
        const int64_t nTake = answer.nScdLength < nRemaining ? answer.nScdLength : nRemaining;
        if (answer.nScdLength > nRemaining) ZORB_REPORT_SAFEC("ZORB_MEMCPY_S", ZORB_ESNOSPC);
        const int nCopy = ZORB_MEMCPY_S(pOut + nOffset, static_cast<size_t>(nLength - nOffset),
                                        m_pRecvBuffer + GENCP_PREFIX_SIZE, static_cast<size_t>(nTake));
        if (nCopy != 0) ZORB_REPORT_SAFEC("ZORB_MEMCPY_S", nCopy);
        nOffset += nTake;
        nRemaining -= nTake;
    }
    return 0;
}

// Sends at most 1008 bytes at a time, so 1500 bytes go out as 1008 and 492. Unlike ReadMemory it
// sends each request once: after a time-out the card may already have carried out the write, and a
// repeat could make it act twice. A failure can leave the earlier chunks written.
int32_t CGenCPModule::WriteMemory(uint64_t nAddress, const void* pData, int32_t nLength) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    // The firmware writer holds the lock around each chunk it writes to its data register.
    CZorbLockGuard guard(nAddress != GENCP_UPGRADE_DATA_ADDRESS ? &m_lock : nullptr);
    if (nLength <= 0) return 0;
    const uint8_t* pIn = static_cast<const uint8_t*>(pData);
    int32_t nOffset = 0;
    int32_t nRemaining = nLength;
    while (nRemaining > 0) {
        const uint64_t nChunkAddress = nAddress + static_cast<uint64_t>(nOffset);
        const int32_t nChunk = nRemaining < GENCP_MAX_WRITE ? nRemaining : GENCP_MAX_WRITE;
        const uint16_t nRequestId = NextRequestId();
        // The SCD is the 8-byte address plus the data; with the 8-byte prefix the frame comes to
        // nChunk + 16 bytes.
        BuildPrefix(m_pSendBuffer, GENCP_WRITEMEM_CMD, static_cast<uint16_t>(nChunk + 8), nRequestId);
        Put64(m_pSendBuffer + 8, nChunkAddress);
        // WriteFirmware builds its record at this very place, so its data needs no copy onto
        // itself.
        if (pIn + nOffset != m_pSendBuffer + 16) {
            const int nCopy = ZORB_MEMCPY_S(m_pSendBuffer + 16, static_cast<size_t>(m_nBufferSize - 16), pIn + nOffset,
                                            static_cast<size_t>(nChunk));
            if (nCopy != 0) ZORB_REPORT_SAFEC("ZORB_MEMCPY_S", nCopy);
        }
        const int64_t nStart = GetTickCountMs();
        ANSWER_READS reads = {};
        int32_t nStatus = SendFrame(static_cast<uint32_t>(nChunk + 16), nChunkAddress, "CGenCPModule::WriteMemory",
                                    "Write error, nRegAddress[%lld], nRet[%#x] ", &reads);
        if (nStatus != 0) return nStatus;
        ACK_PREFIX answer = {};
        bool bAnswered = false;
        int nTry = 0;
        while (nTry < GENCP_TRIES && !bAnswered) {
            nStatus = NextFrame(&reads);
            if (nStatus == NIVRA_ERR_TIMEOUT) {
                NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::WriteMemory", m_name,
                          "Read timeout, nRegAddress[%lld], CmdID[%d], RetryTimes[%d] ",
                          static_cast<long long>(nChunkAddress), nRequestId, nTry);
                // A driver that left a request of the call unanswered is not asked again.
                if (CLCRequestBound::Unanswering()) return nStatus;
                ++nTry;
                continue;
            }
            if (nStatus != 0) {
                NIVRA_LOG(NIVRA_LOG_ERROR, "CGenCPModule::WriteMemory", m_name,
                          "Read error, nRegAddress[%lld], nRet[%#x] ", static_cast<long long>(nChunkAddress), nStatus);
                return nStatus;
            }
            ACK_PREFIX ack = {};
            const bool bWhole = ParseAck(m_pRecvBuffer, reads.nSize, ack);
            if (bWhole && ack.nRequestId == nRequestId && ack.nCommand == GENCP_PENDING_ACK && ack.nScdLength >= 4) {
                NIVRA_LOG(NIVRA_LOG_DEBUG, "CGenCPModule::WriteMemory", m_name,
                          "Write: pending ack, RegAddress[%lld], RetryTimes[%d], Timeout[%d]",
                          static_cast<long long>(nChunkAddress), 0, Get16(m_pRecvBuffer + 10));
                nStatus = NIVRA_ERR_TIMEOUT;
                if (GetTickCountMs() - nStart >= GENCP_PENDING_WINDOW_MS) ++nTry;
                continue;
            }
            if (bWhole && ack.nRequestId == nRequestId && ack.nCommand == GENCP_WRITEMEM_ACK) {
                answer = ack;
                bAnswered = true;
                continue;
            }
            nStatus = GC_ERR_INVALID_VALUE;
            NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::WriteMemory", m_name,
                      "Recv packet error, nRegAddress[%lld], AckCommandId[%x], CmdRequestId[%d], AckRequestId[%d]",
                      static_cast<long long>(nChunkAddress), bWhole ? ack.nCommand : 0, nRequestId,
                      bWhole ? ack.nRequestId : 0);
            ++nTry;
        }
        if (!bAnswered) return nStatus;
        nStatus = MapGenCPStatusToGCError(answer.nStatus);
        if (nStatus != 0) {
            NIVRA_LOG(NIVRA_LOG_WARNING, "CGenCPModule::WriteMemory", m_name,
                      "Ack packet status error, nRegAddress[%llx], nRet[%#x], nStatusCode[%x]",
                      static_cast<unsigned long long>(nChunkAddress), nStatus, answer.nStatus);
            return nStatus;
        }
        // The acknowledge gives the number of bytes written in bytes 10 and 11; an SCD too short
        // for it counts as 0. After a partial write the loop goes on from there: if 600 of 1008
        // bytes were taken, the next chunk starts at offset 600.
        const int32_t nWritten = answer.nScdLength >= 4 ? Get16(m_pRecvBuffer + 10) : 0;
        // A chunk the card took none of makes no progress; the write is not sent again.
        if (nWritten == 0 || nWritten > nChunk) return GC_ERR_INVALID_VALUE;
        nOffset += nWritten;
        nRemaining -= nWritten;
    }
    return 0;
}

int32_t CGenCPModule::Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) {
    // The bound is tested before the cast, which could otherwise turn a large length negative.
    // Zero is an error here, though ReadMemory itself returns 0 for it.
    if (nLength == 0 || nLength > INT64_MAX) return NIVRA_ERR_PARAMETER;
    return ReadMemory(nAddress, pBuffer, static_cast<int64_t>(nLength));
}

int32_t CGenCPModule::Write(uint64_t nAddress, const void* pData, uint64_t nLength) {
    // The limit is lower than in Read because WriteMemory counts in int32_t.
    if (nLength == 0 || nLength > INT32_MAX) return NIVRA_ERR_PARAMETER;
    return WriteMemory(nAddress, pData, static_cast<int32_t>(nLength));
}

int32_t CGenCPModule::GetProcessInfo(uint32_t* pnCount, uint32_t* pnMax, bool* pbAllowed) {
    if (pnCount == nullptr || pnMax == nullptr || pbAllowed == nullptr) return NIVRA_ERR_PARAMETER;
    if (m_pChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    return m_pChannel->GetProcessInfo(pnCount, pnMax, pbAllowed);
}

namespace {

const uint16_t FIRMWARE_RECORD_KIND = 1;
// With the 20-byte record header this makes 1008 bytes, the most WriteMemory puts in one frame.
const uint32_t FIRMWARE_CHUNK_MAX = 988;
const int32_t FIRMWARE_HEADER_SIZE = 20;
// Percent of the whole progress given to sending; the card's own work fills the other 80.
const int32_t FIRMWARE_SENDING_SHARE = 20;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// Each record carries its chunk's offset and the total length. An image of 2000 bytes goes out as
// 988, 988 and 24 bytes at offsets 0, 988 and 1976, and m_nProgress moves to 9, 19 and 20.
int32_t CGenCPModule::WriteFirmware(const uint8_t* pImage, uint32_t nLength) {
    if (pImage == nullptr || nLength == 0) return NIVRA_ERR_PARAMETER;
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    const char* pFunction = "CGenCPModule::WriteFirmware";
    NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, m_name, "Write firmware begin to addr[%#x]",
              static_cast<unsigned>(GENCP_UPGRADE_DATA_ADDRESS));
    // Cleared at the start, so an abort asked for earlier does not touch this run. The loop tests
    // it between chunks, and a chunk being sent is finished first.
    m_bAbort = false;
    m_nProgress = 0;
    uint32_t nRemaining = nLength;
    uint32_t nSent = 0;
    int32_t nRet = 0;
    while (nRemaining > 0 && !m_bAbort) {
        // The record is built in the shared send buffer and WriteMemory takes no lock for this
        // address, so the lock has to cover both steps. Letting it go after each chunk gives
        // GetProgress a turn.
        CZorbLockGuard guard(m_pUpgradeLock);
        const uint32_t n = nRemaining < FIRMWARE_CHUNK_MAX ? nRemaining : FIRMWARE_CHUNK_MAX;
        // The record is built where WriteMemory places its data, so it goes out without a copy.
        uint8_t* pRecord = m_pSendBuffer + 16;
        const int nCopy =
            ZORB_MEMCPY_S(pRecord + FIRMWARE_HEADER_SIZE,
                          static_cast<size_t>(m_nBufferSize - 16 - FIRMWARE_HEADER_SIZE), pImage + nSent, n);
        if (nCopy != 0) ZORB_REPORT_SAFEC("ZORB_MEMCPY_S", nCopy);
        Put16(pRecord, FIRMWARE_RECORD_KIND);
        Put16(pRecord + 2, static_cast<uint16_t>(n));
        // The CRC covers the chunk's data without the record header, so the data must already be
        // in place.
        Put32(pRecord + 4, CalcCRC32(0, pRecord + FIRMWARE_HEADER_SIZE, static_cast<int>(n)));
        Put32(pRecord + 8, 0);
        Put32(pRecord + 12, nLength);
        Put32(pRecord + 16, nSent);
        nRet = WriteMemory(GENCP_UPGRADE_DATA_ADDRESS, pRecord, static_cast<int32_t>(n) + FIRMWARE_HEADER_SIZE);
        if (nRet != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "WriteMemory error[%d], Send Length[%d], Firmware Length[%d]",
                      nRet, static_cast<int>(nSent), static_cast<int>(nLength));
            // A busy answer is taken to mean that the card has begun upgrading: the rest is not
            // sent, the sending share counts as done and the result is 0. From then on GetProgress
            // asks the card.
            if (nRet == NIVRA_ERR_BUSY) {
                NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, m_name, "Device is upgrading");
                m_nProgress = FIRMWARE_SENDING_SHARE;
                nRet = 0;
            }
            break;
        }
        nRemaining -= n;
        nSent += n;
        // The product is taken in 64 bits, as 20 times a length above 214748364 bytes no longer
        // fits in 32.
        m_nProgress =
            static_cast<int32_t>(static_cast<uint64_t>(nLength - nRemaining) * FIRMWARE_SENDING_SHARE / nLength);
    }
    NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, m_name, "Write firmware end, nRet %d", nRet);
    return nRet;
}

// Below 20 percent the sent share is reported without asking the card. From 20 on the card's own
// percentage is scaled to the other 80: a card at 50 gives 20 + 50 * 80 / 100 = 60. If the read
// fails, *pnProgress gets the last known value and the read's error is returned.
int32_t CGenCPModule::GetProgress(int32_t* pnProgress) {
    if (pnProgress == nullptr) return NIVRA_ERR_PARAMETER;
    int32_t nRet = 0;
    if (m_nProgress >= FIRMWARE_SENDING_SHARE) {
        uint8_t word[4] = {};
        {
            // m_pUpgradeLock is taken before the lock inside ReadMemory; other code that needs
            // both has to keep this order.
            CZorbLockGuard guard(m_pUpgradeLock);
            nRet = ReadMemory(GENCP_UPGRADE_PROGRESS_ADDRESS, word, sizeof word);
        }
        if (nRet == 0) {
            const uint32_t nCardProgress = static_cast<uint32_t>(Get16(word + 2));
            m_nProgress =
                FIRMWARE_SENDING_SHARE + static_cast<int32_t>(nCardProgress * (100 - FIRMWARE_SENDING_SHARE) / 100);
            // The first two bytes are the card's status, returned as it stands without
            // MapGenCPStatusToGCError; the percentage sits in the last two.
            nRet = Get16(word);
        }
    }
    *pnProgress = m_nProgress;
    return nRet;
}

int32_t CGenCPModule::SetUpgradeStatus(bool bUpgrading) {
    if (m_pChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    // The flag travels in the last of the four words; the others stay 0.
    uint32_t config[4] = {0, 0, 0, bUpgrading ? 1u : 0u};
    return m_pChannel->SetConfig(config);
}
