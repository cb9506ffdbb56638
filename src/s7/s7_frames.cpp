/*
 * Builds the request frames of the S7 client and checks and takes apart the answers, without any
 * I/O or state of its own. Builders start with the transport headers, append the job header,
 * parameters and data, and let Finish fill in the total length. An answer goes the other way:
 * TpktPayloadLength sizes it, ExtractDataPdu strips the transport header, and a parse function
 * checks the reference, lengths and return codes before handing out a value. Parsed sections are
 * views into the caller's bytes, so those must stay alive while the views are used.
 */
#include "s7/s7_frames.h"

#include "s7/s7_error.h"

namespace s7 {
namespace {

constexpr std::uint8_t kProtocolId = 0x32;
constexpr std::uint8_t kJob = 0x01;
constexpr std::uint8_t kAckData = 0x03;
constexpr std::uint8_t kSetupCommunication = 0xF0;
constexpr std::uint8_t kReadVariable = 0x04;
constexpr std::uint8_t kWriteVariable = 0x05;
constexpr std::uint8_t kCotpConnectConfirm = 0xD0;
constexpr std::uint8_t kCotpData = 0xF0;
constexpr std::size_t kJobHeaderSize = 10;
// Two bytes longer than a job header: an acknowledgement adds the error class and error code.
constexpr std::size_t kAckHeaderSize = 12;
constexpr std::size_t kItemSpecSize = 12;
constexpr std::size_t kDataItemHeaderSize = 4;

// High byte first, as S7 expects: 0x0123 is written as 01 23.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Does not check bounds; callers must first make sure that at + 1 lies inside the span.
unsigned Get16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<unsigned>(in[at] << 8 | in[at + 1]);
}

// TPKT header and COTP data header in front of an S7 PDU; the TPKT length is set by Finish.
std::vector<std::uint8_t> StartDataFrame() { return {0x03, 0x00, 0x00, 0x00, 0x02, kCotpData, 0x80}; }

// The length counts the whole frame, its own four header bytes included: a read request has 7 + 10
// + 14 = 31 bytes. Call it last, since bytes added afterwards would not be counted.
std::vector<std::uint8_t> Finish(std::vector<std::uint8_t> frame) {
    frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<std::uint8_t>(frame.size());
    return frame;
}

// Both lengths are given before the sections exist, so a builder must append exactly that many
// bytes; Finish corrects only the TPKT length.
void PutJobHeader(std::vector<std::uint8_t>& out, std::uint16_t reference, unsigned parameter_length,
                  unsigned data_length) {
    out.push_back(kProtocolId);
    out.push_back(kJob);
    Put16(out, 0);
    Put16(out, reference);
    Put16(out, parameter_length);
    Put16(out, data_length);
}

// Writes exactly kItemSpecSize bytes, which the builders count in the parameter length.
void PutItemSpec(std::vector<std::uint8_t>& out, const VariableItem& item) {
    out.insert(out.end(), {0x12, 0x0A, 0x10, static_cast<std::uint8_t>(item.transport)});
    Put16(out, static_cast<unsigned>(item.count));
    Put16(out, static_cast<unsigned>(item.db));
    out.push_back(static_cast<std::uint8_t>(item.area));
    // The address is in bits and takes 24 of them: byte 10, bit 3 is 83, sent as 00 00 53.
    out.push_back(static_cast<std::uint8_t>(item.bit_address >> 16));
    out.push_back(static_cast<std::uint8_t>(item.bit_address >> 8));
    out.push_back(static_cast<std::uint8_t>(item.bit_address));
}

// Checks the acknowledgement header and its lengths against the PDU; on success parameters and
// data are the two sections that follow it.
int CheckAckHeader(std::span<const std::uint8_t> pdu, std::uint16_t reference,
                   std::span<const std::uint8_t>* parameters, std::span<const std::uint8_t>* data) {
    // The size test comes first because the reads after it, up to pdu[11], rely on it.
    if (pdu.size() < kAckHeaderSize || pdu[0] != kProtocolId || pdu[1] != kAckData || Get16(pdu, 4) != reference)
        return kInvalidCpuAnswer;
    const std::size_t parameter_length = Get16(pdu, 6);
    const std::size_t data_length = Get16(pdu, 8);
    // Checked before the lengths, so the CPU's reason for refusing is reported even if the
    // sections do not add up.
    if (const int refused = HeaderError(pdu[10], pdu[11])) return refused;
    // The sum must match exactly; this also keeps both subspans within the PDU.
    if (kAckHeaderSize + parameter_length + data_length != pdu.size()) return kInvalidCpuAnswer;
    *parameters = pdu.subspan(kAckHeaderSize, parameter_length);
    *data = pdu.subspan(kAckHeaderSize + parameter_length, data_length);
    return 0;
}

// Each request asks for one item, so the answer must echo the function and a count of one.
int CheckOneItemParameters(std::span<const std::uint8_t> parameters, std::uint8_t function) {
    if (parameters.size() != 2 || parameters[0] != function || parameters[1] != 1) return kInvalidCpuAnswer;
    return 0;
}

}  // namespace

// 0x11 is the number of bytes after it in the COTP header: 17 of the 22-byte frame, behind four
// TPKT bytes and the length byte itself. It must change along with any added parameter.
std::vector<std::uint8_t> BuildConnectRequest(std::uint16_t local_tsap, std::uint16_t remote_tsap) {
    std::vector<std::uint8_t> frame = {0x03, 0x00, 0x00, 0x00, 0x11, 0xE0, 0x00,
                                       0x00, 0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A};  // TPDU size 1024
    frame.insert(frame.end(), {0xC1, 0x02});
    Put16(frame, local_tsap);
    frame.insert(frame.end(), {0xC2, 0x02});
    Put16(frame, remote_tsap);
    return Finish(std::move(frame));
}

std::vector<std::uint8_t> BuildSetupCommunication(std::uint16_t reference, std::uint16_t pdu_length) {
    std::vector<std::uint8_t> frame = StartDataFrame();
    // The 8 parameter bytes are the function, a zero byte and three 16-bit values.
    PutJobHeader(frame, reference, 8, 0);
    frame.insert(frame.end(), {kSetupCommunication, 0x00});
    Put16(frame, 1);  // calling jobs in parallel
    Put16(frame, 1);  // called jobs in parallel
    Put16(frame, pdu_length);
    return Finish(std::move(frame));
}

std::vector<std::uint8_t> BuildReadRequest(std::uint16_t reference, const VariableItem& item) {
    std::vector<std::uint8_t> frame = StartDataFrame();
    PutJobHeader(frame, reference, 2 + kItemSpecSize, 0);
    frame.insert(frame.end(), {kReadVariable, 0x01});
    PutItemSpec(frame, item);
    return Finish(std::move(frame));
}

std::vector<std::uint8_t> BuildWriteRequest(std::uint16_t reference, const VariableItem& item,
                                            std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame = StartDataFrame();
    // The data length includes the four-byte item header: 452 bytes of payload are announced as
    // 456.
    PutJobHeader(frame, reference, 2 + kItemSpecSize, static_cast<unsigned>(kDataItemHeaderSize + data.size()));
    frame.insert(frame.end(), {kWriteVariable, 0x01});
    PutItemSpec(frame, item);
    const bool bits = item.transport == 0x01;
    frame.push_back(0x00);
    frame.push_back(bits ? 0x03 : 0x04);  // data length counted in bits either way
    // A bit item counts its single value as 1, while bytes are multiplied: 452 bytes are announced
    // as 3616 bits.
    Put16(frame, static_cast<unsigned>(bits ? data.size() : data.size() * 8));
    frame.insert(frame.end(), data.begin(), data.end());
    return Finish(std::move(frame));
}

// The smallest frame accepted is 7 bytes, a header and a three-byte COTP header. ReceiveFrame
// sizes its buffer by the result, so the upper limit also bounds that allocation. A length field
// of 31 returns 27.
int TpktPayloadLength(std::span<const std::uint8_t, kTpktHeaderSize> header) {
    if (header[0] != 0x03 || header[1] != 0x00) return -1;
    const std::size_t length = static_cast<std::size_t>(header[2] << 8 | header[3]);
    if (length < kTpktHeaderSize + 3 || length > kMaxFrameSize) return -1;
    return static_cast<int>(length - kTpktHeaderSize);
}

int ParseConnectConfirm(std::span<const std::uint8_t> payload) {
    // The first byte counts those after it, so 6 means at least 7 bytes, and the count may not run
    // past the payload.
    if (payload.size() < 7 || payload[0] + 1u > payload.size() || payload[0] < 6 || payload[1] != kCotpConnectConfirm)
        return kIsoConnect;
    return 0;
}

int ExtractDataPdu(std::span<const std::uint8_t> payload, std::span<const std::uint8_t>* pdu) {
    // A data TPDU of class 0: length indicator 2, code 0xF0, end-of-transmission flag set.
    if (payload.size() < 3 || payload[0] != 2 || payload[1] != kCotpData || (payload[2] & 0x80) == 0)
        return kIsoInvalidPdu;
    *pdu = payload.subspan(3);
    return 0;
}

// A malformed answer is reported as a failed negotiation, while a refusal in the header keeps its
// own code. The length is returned as received; Client::Connect checks its range.
int ParseSetupReply(std::span<const std::uint8_t> pdu, std::uint16_t reference, int* pdu_length) {
    std::span<const std::uint8_t> parameters, data;
    if (const int error = CheckAckHeader(pdu, reference, &parameters, &data))
        return error == kInvalidCpuAnswer ? kPduNegotiation : error;
    if (parameters.size() != 8 || parameters[0] != kSetupCommunication) return kPduNegotiation;
    *pdu_length = static_cast<int>(Get16(parameters, 6));
    return 0;
}

// out must have the size of the requested chunk, and it is written only after all checks pass.
int ParseReadReply(std::span<const std::uint8_t> pdu, std::uint16_t reference, std::span<std::uint8_t> out) {
    std::span<const std::uint8_t> parameters, data;
    if (const int error = CheckAckHeader(pdu, reference, &parameters, &data)) return error;
    if (const int error = CheckOneItemParameters(parameters, kReadVariable)) return error;
    if (data.empty()) return kInvalidCpuAnswer;
    // Looked at before the header size, since a refused item may be shorter than a full data
    // header.
    if (const int refused = ItemReturnCodeError(data[0])) return refused;
    if (data.size() < kDataItemHeaderSize) return kInvalidCpuAnswer;
    std::size_t bytes = Get16(data, 2);
    switch (data[1]) {
    case 0x03: break;              // bits: length in bits, one byte per bit
    // The opposite of the request's count: 3696 bits become 462 bytes.
    case 0x04: bytes /= 8; break;  // bytes, words: length in bits
    case 0x09: break;              // octet string: length in bytes
    default: return kInvalidCpuAnswer;
    }
    // A single item carries no fill byte, so the section holds exactly the announced bytes.
    if (bytes != out.size() || data.size() != kDataItemHeaderSize + bytes) return kInvalidCpuAnswer;
    std::copy(data.begin() + kDataItemHeaderSize, data.end(), out.begin());
    return 0;
}

// Tells a stale answer from one to reject; earlier is the number of jobs sent on this connection
// before the current one. With reference 2 and an answer to 0xFFFF, behind is 3, which is stale if
// earlier is at least 3. A zero distance is the awaited answer, and a larger one than earlier
// belongs to no job of this connection.
bool AcknowledgesEarlierJob(std::span<const std::uint8_t> pdu, std::uint16_t reference, std::uint16_t earlier) {
    if (pdu.size() < kAckHeaderSize || pdu[0] != kProtocolId || pdu[1] != kAckData) return false;
    // Counted back from the job just sent, so that references may wrap.
    const auto behind = static_cast<std::uint16_t>(reference - Get16(pdu, 4));
    return behind != 0 && behind <= earlier;
}

int ParseWriteReply(std::span<const std::uint8_t> pdu, std::uint16_t reference) {
    std::span<const std::uint8_t> parameters, data;
    if (const int error = CheckAckHeader(pdu, reference, &parameters, &data)) return error;
    if (const int error = CheckOneItemParameters(parameters, kWriteVariable)) return error;
    // A write answer carries just the return code of its one item, without a data header.
    if (data.size() != 1) return kInvalidCpuAnswer;
    return ItemReturnCodeError(data[0]);
}

}  // namespace s7
