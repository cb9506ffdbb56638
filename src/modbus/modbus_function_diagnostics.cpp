/*
 * Carries out the diagnostic function codes 7, 8, 11, 12 and 17. All follow one path: claim the
 * port for the client, let ModbusExchange run the request, check the size and content of the
 * reply, then store the results and finish. Most sub-functions of code 8 share one helper, while
 * ReturnQueryData has its own method because its data varies in length. Results are read from a
 * local reply array, so output pointers are written only after a reply has arrived.
 */
#include <cstring>
#include <string>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_function_common.h"
#include "modbus/modbus_function_text.h"

namespace {

using Claim = ModbusClientPortPrivate::Claim;

// With the two bytes of the sub-function this makes 255, the size of the reply array that receives
// the echo.
constexpr uint8_t MaxQueryData = 253;
constexpr uint8_t MaxEventBytes = 64;

// The request data of the codes that send none.
constexpr uint8_t noData[1] = {};

// The values go on the wire as the first word of a code 8 request and are expected back in the
// same place.
enum Subfunction : uint16_t {
    ReturnQueryData = 0x00,
    RestartCommunicationsOption = 0x01,
    ReturnDiagnosticRegister = 0x02,
    ChangeAsciiInputDelimiter = 0x03,
    ForceListenOnlyMode = 0x04,
    ClearCountersAndDiagnosticRegister = 0x0A,
    ReturnBusMessageCount = 0x0B,
    ReturnBusCommunicationErrorCount = 0x0C,
    ReturnBusExceptionErrorCount = 0x0D,
    ReturnServerMessageCount = 0x0E,
    ReturnServerNoResponseCount = 0x0F,
    ReturnServerNAKCount = 0x10,
    ReturnServerBusyCount = 0x11,
    ReturnBusCharacterOverrunCount = 0x12,
    ClearOverrunCounterAndFlag = 0x14,
};

// Used for error texts only. A value without a case, 0x00 among them, falls to the default name.
const char* subfunctionName(uint16_t subfunction) {
    switch (subfunction) {
    case RestartCommunicationsOption: return "RestartCommunicationsOption";
    case ReturnDiagnosticRegister: return "ReturnDiagnosticRegister";
    case ChangeAsciiInputDelimiter: return "ChangeAsciiInputDelimiter";
    case ForceListenOnlyMode: return "ForceListenOnlyMode";
    case ClearCountersAndDiagnosticRegister: return "ClearCountersAndDiagnosticRegister";
    case ReturnBusMessageCount: return "ReturnBusMessageCount";
    case ReturnBusCommunicationErrorCount: return "ReturnBusCommunicationErrorCount";
    case ReturnBusExceptionErrorCount: return "ReturnBusExceptionErrorCount";
    case ReturnServerMessageCount: return "ReturnServerMessageCount";
    case ReturnServerNoResponseCount: return "ReturnServerNoResponseCount";
    case ReturnServerNAKCount: return "ReturnServerNAKCount";
    case ReturnServerBusyCount: return "ReturnServerBusyCount";
    case ReturnBusCharacterOverrunCount: return "ReturnBusCharacterOverrunCount";
    case ClearOverrunCounterAndFlag: return "ClearOverrunCounterAndFlag";
    default: return "ReturnQueryData";
    }
}

std::string diagnosticsMessage(uint16_t subfunction, const char* phrase) {
    return std::string("FC08. ") + subfunctionName(subfunction) + ". " + phrase;
}

// Code 8 with a sub-function other than 0x00: two data bytes out, a four-byte echo back.
// The echoed data word goes to *value when given.
ModbusStatus diagnostics(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint16_t subfunction,
                         uint16_t data, uint16_t* value) {
    // The sub-function is stored in the offset field when the request starts, and the checks below
    // use that copy. A reply is thus judged by the request that was sent, even if a later call
    // passes another value.
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started: p->offset = subfunction; break;
    case Claim::Continued: break;
    }
    uint8_t request[4];
    // Both words go out high byte first: sub-function 0x0A with data 0 becomes 00 0A 00 00.
    ModbusPutWord(request, subfunction);
    ModbusPutWord(request + 2, data);
    // The array has exactly the size of the echo, so only a shorter reply can reach the length
    // check below.
    uint8_t reply[4];
    uint16_t length = 0;
    ModbusStatus status;
    // A broadcast ends here as well, with its finished status, and leaves *value as it was.
    if (!ModbusExchange(p, unit, 8, request, sizeof request, reply, sizeof reply, &length, &status)) return status;
    if (length != 4)
        return p->fail(StatusBadNotCorrectResponse, diagnosticsMessage(p->offset, "Incorrect received data size"));
    // Checked before the data word, which means nothing if the echo belongs to another
    // sub-function.
    if (ModbusGetWord(reply) != p->offset)
        return p->fail(StatusBadNotCorrectResponse,
                       diagnosticsMessage(p->offset, "'Subfunc' is not match received one"));
    // The two clearing requests are sent with a zero data word, so their echo must hold zero too.
    // For the others the word is not compared, since it can carry a result such as a counter.
    const bool clears = p->offset == ClearCountersAndDiagnosticRegister || p->offset == ClearOverrunCounterAndFlag;
    if (clears && ModbusGetWord(reply + 2) != 0)
        return p->fail(StatusBadNotCorrectResponse, diagnosticsMessage(p->offset, "'Data' is not match received one"));
    if (value != nullptr) *value = ModbusGetWord(reply + 2);
    return p->finish(StatusGood);
}

}  // namespace

// Code 7 sends no data and expects a single byte. The reply array has room for just that byte.
ModbusStatus ModbusClientPort::readExceptionStatus(ModbusObject* client, uint8_t unit, uint8_t* status) {
    ModbusClientPortPrivate* p = d();
    // Started and Continued need no separate handling here: there are no arguments to check and
    // nothing to store for the reply check.
    if (p->claim(client) == Claim::Busy) return StatusProcessing;
    uint8_t reply[1];
    uint16_t length = 0;
    ModbusStatus result;
    if (!ModbusExchange(p, unit, 7, noData, 0, reply, sizeof reply, &length, &result)) return result;
    if (length != 1) return p->fail(StatusBadNotCorrectResponse, "FC07. Incorrect received data size");
    *status = reply[0];
    return p->finish(StatusGood);
}

ModbusStatus ModbusClientPort::diagnosticsReturnQueryData(ModbusObject* client, uint8_t unit, const uint8_t* data,
                                                          uint8_t length, uint8_t* echoed, uint8_t* echoedLength) {
    ModbusClientPortPrivate* p = d();
    // Only the length is kept for the reply. The data itself is not stored, so it must stay
    // readable until the request has ended.
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        // The length is a uint8_t, so only 254 and 255 can fail here.
        if (length > MaxQueryData)
            return p->fail(
                StatusBadNotCorrectRequest,
                ModbusFormat("FC08. ReturnQueryData. Input data size %u is too large (max=%u)", length, MaxQueryData));
        p->offset = ReturnQueryData;
        p->count = length;
        break;
    case Claim::Continued: break;
    }
    // A continued call skips the check above and may pass another length, so the copy is limited
    // again to stay inside the request array.
    const uint8_t sent = length <= MaxQueryData ? length : MaxQueryData;
    uint8_t request[2 + MaxQueryData];
    ModbusPutWord(request, ReturnQueryData);
    std::memcpy(request + 2, data, sent);
    uint8_t reply[255];
    uint16_t replyLength = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 8, request, static_cast<uint16_t>(2 + sent), reply, sizeof reply, &replyLength,
                        &status))
        return status;
    // The sub-function word must be present before it is read and before 2 is subtracted from the
    // length. A reply of exactly 2 bytes is accepted as an empty echo.
    if (replyLength < 2)
        return p->fail(StatusBadNotCorrectResponse, "FC08. ReturnQueryData. Incorrect received data size");
    if (ModbusGetWord(reply) != ReturnQueryData)
        return p->fail(StatusBadNotCorrectResponse, "FC08. ReturnQueryData. 'Subfunc' is not match received one");
    const uint16_t received = static_cast<uint16_t>(replyLength - 2);
    // Delivers the smaller of what came back and what was sent, so the caller's buffer never gets
    // more than the length first given. With 10 bytes sent, a reply of 14 holds 12 data bytes and
    // 10 are delivered; a reply of 8 delivers 6.
    const uint8_t delivered = static_cast<uint8_t>(received < p->count ? received : p->count);
    // The echoed bytes are not compared with those sent; that is left to the caller, who gets both
    // the bytes and their number.
    std::memcpy(echoed, reply + 2, delivered);
    if (echoedLength != nullptr) *echoedLength = delivered;
    return p->finish(StatusGood);
}

ModbusStatus ModbusClientPort::diagnosticsRestartCommunicationsOption(ModbusObject* client, uint8_t unit,
                                                                      bool clearLog) {
    // The null pointer drops the echoed word, as the caller learns nothing from it beyond the
    // status.
    return diagnostics(d(), client, unit, RestartCommunicationsOption, clearLog ? 0xFF00 : 0x0000, nullptr);
}

ModbusStatus ModbusClientPort::diagnosticsReturnDiagnosticRegister(ModbusObject* client, uint8_t unit,
                                                                   uint16_t* value) {
    // The request word is zero and the register comes back in its place in the echo.
    return diagnostics(d(), client, unit, ReturnDiagnosticRegister, 0, value);
}

ModbusStatus ModbusClientPort::diagnosticsChangeAsciiInputDelimiter(ModbusObject* client, uint8_t unit,
                                                                    char delimiter) {
    // The inner cast matters where char is signed: a delimiter of 0x80 or above would be negative
    // and must become a plain byte before the shift. A line feed, 0x0A, is sent as 0x0A00.
    return diagnostics(d(), client, unit, ChangeAsciiInputDelimiter,
                       static_cast<uint16_t>(static_cast<uint8_t>(delimiter) << 8), nullptr);
}

ModbusStatus ModbusClientPort::diagnosticsForceListenOnlyMode(ModbusObject* client, uint8_t unit) {
    return diagnostics(d(), client, unit, ForceListenOnlyMode, 0, nullptr);
}

ModbusStatus ModbusClientPort::diagnosticsClearCountersAndDiagnosticRegister(ModbusObject* client, uint8_t unit) {
    // The stored sub-function makes the helper demand a zero data word in the echo.
    return diagnostics(d(), client, unit, ClearCountersAndDiagnosticRegister, 0, nullptr);
}

// The counter methods differ only in the sub-function they pass. A null count is accepted by the
// helper, which then skips the store.
ModbusStatus ModbusClientPort::diagnosticsReturnBusMessageCount(ModbusObject* client, uint8_t unit, uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnBusMessageCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusCommunicationErrorCount(ModbusObject* client, uint8_t unit,
                                                                           uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnBusCommunicationErrorCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusExceptionErrorCount(ModbusObject* client, uint8_t unit,
                                                                       uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnBusExceptionErrorCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerMessageCount(ModbusObject* client, uint8_t unit,
                                                                   uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnServerMessageCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerNoResponseCount(ModbusObject* client, uint8_t unit,
                                                                      uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnServerNoResponseCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerNAKCount(ModbusObject* client, uint8_t unit, uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnServerNAKCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerBusyCount(ModbusObject* client, uint8_t unit, uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnServerBusyCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusCharacterOverrunCount(ModbusObject* client, uint8_t unit,
                                                                         uint16_t* count) {
    return diagnostics(d(), client, unit, ReturnBusCharacterOverrunCount, 0, count);
}

ModbusStatus ModbusClientPort::diagnosticsClearOverrunCounterAndFlag(ModbusObject* client, uint8_t unit) {
    // This is the second of the two sub-functions whose echo must carry zero.
    return diagnostics(d(), client, unit, ClearOverrunCounterAndFlag, 0, nullptr);
}

// Code 11 answers with two words, high byte first: the status, then the event count. A reply 00 00
// 01 08 gives a status of 0 and a count of 264.
ModbusStatus ModbusClientPort::getCommEventCounter(ModbusObject* client, uint8_t unit, uint16_t* status,
                                                   uint16_t* eventCount) {
    ModbusClientPortPrivate* p = d();
    if (p->claim(client) == Claim::Busy) return StatusProcessing;
    uint8_t reply[4];
    uint16_t length = 0;
    ModbusStatus result;
    if (!ModbusExchange(p, unit, 11, noData, 0, reply, sizeof reply, &length, &result)) return result;
    // Both words must be there before either output is written, so a short reply changes neither.
    if (length != 4) return p->fail(StatusBadNotCorrectResponse, "FC11. Incorrect received data size");
    *status = ModbusGetWord(reply);
    *eventCount = ModbusGetWord(reply + 2);
    return p->finish(StatusGood);
}

// Code 12 answers with a byte count, three words and then the event bytes. The byte count covers
// the words and the events but not itself.
ModbusStatus ModbusClientPort::getCommEventLog(ModbusObject* client, uint8_t unit, uint16_t* status,
                                               uint16_t* eventCount, uint16_t* messageCount, uint8_t* events,
                                               uint8_t* eventsLength) {
    ModbusClientPortPrivate* p = d();
    if (p->claim(client) == Claim::Busy) return StatusProcessing;
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus result;
    if (!ModbusExchange(p, unit, 12, noData, 0, reply, sizeof reply, &length, &result)) return result;
    // The smallest valid reply has 7 bytes: the byte count and the three words, with no events.
    if (length <= 6) return p->fail(StatusBadNotCorrectResponse, "FC12. Incorrect received data size");
    const uint8_t byteCount = reply[0];
    // Together with the check above this proves that byteCount is at least 6, which the
    // subtraction further down relies on.
    if (length != byteCount + 1)
        return p->fail(StatusBadNotCorrectResponse, "FC12. 'ByteCount' doesn't match with received data size");
    *status = ModbusGetWord(reply + 1);
    *eventCount = ModbusGetWord(reply + 3);
    *messageCount = ModbusGetWord(reply + 5);
    // The three words take 6 of the counted bytes. A byte count of 8 comes with a reply of length
    // 9 and leaves 2 events.
    const uint8_t eventBytes = static_cast<uint8_t>(byteCount - 6);
    // Protects the caller's buffer, which is expected to hold 64 bytes. The three words are
    // already stored at this point, so the returned status, not the outputs, tells whether the
    // call succeeded.
    if (eventBytes > MaxEventBytes) return p->fail(StatusBadNotCorrectResponse, "FC12. 'EventCount' is bigger than 64");
    std::memcpy(events, reply + 7, eventBytes);
    *eventsLength = eventBytes;
    return p->finish(StatusGood);
}

// Code 17 hands the reply over as raw bytes without interpreting them, because only their number
// is checked here.
ModbusStatus ModbusClientPort::reportServerID(ModbusObject* client, uint8_t unit, uint8_t* data, uint8_t* length) {
    ModbusClientPortPrivate* p = d();
    if (p->claim(client) == Claim::Busy) return StatusProcessing;
    uint8_t reply[ModbusReplyCapacity];
    uint16_t replyLength = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 17, noData, 0, reply, sizeof reply, &replyLength, &status)) return status;
    // An empty reply has no byte count to read, so it is turned away first. A byte count of zero
    // is accepted and gives a length of 0.
    if (replyLength == 0) return p->fail(StatusBadNotCorrectResponse, "FC17. Incorrect received data size");
    const uint8_t byteCount = reply[0];
    if (replyLength != byteCount + 1)
        return p->fail(StatusBadNotCorrectResponse, "FC17. 'ByteCount' parameter doesn't match actual data size");
    // The copy takes up to 255 bytes, and the size of the caller's buffer is not known here. The
    // argument length is only an output; a capacity placed in it is ignored.
    std::memcpy(data, reply + 1, byteCount);
    *length = byteCount;
    return p->finish(StatusGood);
}
