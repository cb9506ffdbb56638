/*
 * Runs S7 jobs over one TCP connection, strictly one request and one answer at a time. ConnectTo
 * opens the socket, makes the ISO connection and negotiates the PDU length, which then sets how
 * ReadArea and WriteArea split a transfer. Each chunk takes a new reference and passes through
 * Exchange, which sends the frame and waits for an answer that is not left over from an earlier
 * job. Transport failures and unusable answers close the connection, after which ConnectTo is
 * needed again; a refusal by the CPU leaves it open.
 */
#include "s7/s7_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "s7/s7_frames.h"

namespace s7 {
namespace {

constexpr std::uint16_t kLocalTsap = 0x0100;
// Job header, function and item count, item specification: the answer's overhead is 18 bytes.
constexpr int kReadOverhead = 18;
// Job header, function and item count, item specification and data item header.
constexpr int kWriteOverhead = 28;
// The item specification has three bytes for the bit address, so the last one is byte 2097151, bit
// 7.
constexpr int kMaxBitAddress = 0xFFFFFF;

// Widened before multiplying: 3000 ms is 3000000000 ns, more than a 32-bit int holds.
std::int64_t DeadlineAfter(int milliseconds) {
    return SteadyNanoseconds() + static_cast<std::int64_t>(milliseconds) * 1000000;
}

bool KnownArea(int area) {
    return area == kAreaInputs || area == kAreaOutputs || area == kAreaFlags || area == kAreaDataBlock;
}

}  // namespace

// Changes stored settings without touching an open connection: the port and connect time-out count
// from the next ConnectTo, the send time-out from the next job. A value out of range leaves the
// old setting in place.
int Client::SetParam(int parameter, std::int32_t value) {
    switch (parameter) {
    case kParamRemotePort:
        if (value < 1 || value > 65535) return kInvalidParams;
        remote_port_ = static_cast<std::uint16_t>(value);
        return 0;
    case kParamPingTimeout:
    case kParamSendTimeout:
    case kParamRecvTimeout:
        if (value < 1) return kInvalidParams;
        (parameter == kParamPingTimeout   ? connect_timeout_ms_
         : parameter == kParamSendTimeout ? send_timeout_ms_
                                          : recv_timeout_ms_) = value;
        return 0;
    default: return kInvalidParams;
    }
}

// Any open connection is dropped first, even when the rack or slot is then rejected. connected_
// turns true only after the whole handshake, and a failure at any step closes the socket.
int Client::ConnectTo(const std::string& ipv4, int rack, int slot) {
    Disconnect();
    if (rack < 0 || rack > 7 || slot < 0 || slot > 31) return kInvalidParams;
    const int error = Connect(ipv4, rack, slot);
    if (error != 0) {
        socket_.Close();
        return error;
    }
    connected_ = true;
    return 0;
}

int Client::Connect(const std::string& ipv4, int rack, int slot) {
    if (const int error = socket_.Connect(ipv4, remote_port_, DeadlineAfter(connect_timeout_ms_)))
        return error == EADDRNOTAVAIL ? kInvalidParams : TcpError(error);
    // The ISO connection and the PDU negotiation share one deadline, so a CPU that accepts and
    // stays silent costs the connect time-out and one receive time-out, not one per step.
    const std::int64_t deadline = DeadlineAfter(recv_timeout_ms_);
    // Rack and slot share the low byte, three bits for the rack and five for the slot, hence the
    // limits in ConnectTo: rack 1, slot 3 gives 0x0123.
    const auto remote_tsap = static_cast<std::uint16_t>(0x0100 + rack * 0x20 + slot);
    std::span<const std::uint8_t> payload;
    if (const int error = socket_.SendAll(BuildConnectRequest(kLocalTsap, remote_tsap), deadline))
        return kIsoConnect | TcpError(error);
    if (const int error = ReceiveFrame(deadline, &payload)) return kIsoConnect | error;
    if (const int error = ParseConnectConfirm(payload)) return error;

    std::span<const std::uint8_t> pdu;
    const std::uint16_t reference = ++reference_;
    // Kept so that Exchange can tell how many jobs this connection has seen; reference_ itself
    // runs on across reconnects.
    first_reference_ = reference;
    if (const int error = socket_.SendAll(BuildSetupCommunication(reference, kRequestedPduLength), deadline))
        return TcpError(error);
    int error = ReceiveFrame(deadline, &payload);
    if (error == 0) error = ExtractDataPdu(payload, &pdu);
    if (error != 0) return error;
    int negotiated = 0;
    if (const int refused = ParseSetupReply(pdu, reference, &negotiated)) return refused;
    // Smaller than a one-byte read or write needs, the PDU is useless; larger than asked for, the
    // CPU broke the negotiation.
    if (negotiated < kWriteOverhead + 1 || negotiated > kRequestedPduLength) return kPduNegotiation;
    pdu_length_ = negotiated;
    return 0;
}

// request_sent_ is left alone, so a caller can still ask after a failed transfer whether a request
// went out.
void Client::Disconnect() {
    socket_.Close();
    connected_ = false;
    pdu_length_ = 0;
}

bool Client::KeepsIdleConnection() {
    if (!connected_) return false;
    if (socket_.DropIdleInput() == 0) return true;
    Disconnect();
    return false;
}

int Client::Fail(int code) {
    Disconnect();
    return code;
}

// The payload is a view into reply_ and holds only until the next call, which resizes that buffer.
int Client::ReceiveFrame(std::int64_t deadline, std::span<const std::uint8_t>* payload) {
    std::uint8_t header[kTpktHeaderSize];
    if (const int error = socket_.ReceiveAll(header, deadline)) return TcpError(error);
    // Bytes that cannot start a TPKT header are skipped within the deadline.
    while (header[0] != 0x03 || header[1] != 0x00) {
        // Slides the window by one byte: 7F 03 00 00 becomes 03 00 00 plus one newly read byte.
        std::memmove(header, header + 1, kTpktHeaderSize - 1);
        if (const int error = socket_.ReceiveAll(std::span<std::uint8_t>(header + kTpktHeaderSize - 1, 1), deadline))
            return TcpError(error);
    }
    const int length = TpktPayloadLength(std::span<const std::uint8_t, kTpktHeaderSize>(header));
    if (length < 0) return kIsoInvalidPdu;
    reply_.resize(static_cast<std::size_t>(length));
    if (const int error = socket_.ReceiveAll(reply_, deadline)) return TcpError(error);
    *payload = reply_;
    return 0;
}

// On success pdu views reply_, so it must be parsed before the next job. A PDU that is neither the
// answer nor a recognised earlier one is also returned; the parse functions then reject it by its
// reference.
int Client::Exchange(const std::vector<std::uint8_t>& request, std::uint16_t reference,
                     std::span<const std::uint8_t>* pdu) {
    // Input left from an earlier answer is no part of this one's.
    if (const int error = socket_.DropIdleInput()) return Fail(TcpError(error));
    if (const int error = socket_.SendAll(request, DeadlineAfter(send_timeout_ms_))) return Fail(TcpError(error));
    // Set only once the whole frame is sent. In a split transfer it stays true from the first
    // chunk on, even if a later send fails.
    request_sent_ = true;
    // One deadline covers all frames read in the loop, so a run of stale answers cannot prolong
    // the wait.
    const std::int64_t deadline = DeadlineAfter(recv_timeout_ms_);
    for (;;) {
        std::span<const std::uint8_t> payload;
        int error = ReceiveFrame(deadline, &payload);
        if (error == 0) error = ExtractDataPdu(payload, pdu);
        // A bare receive time-out becomes a job time-out; other errors keep their code.
        if (error != 0) return Fail(error == TcpError(ETIMEDOUT) ? kJobTimeout : error);
        // A late or repeated answer to an earlier job of the connection is passed over.
        const auto earlier = static_cast<std::uint16_t>(reference - first_reference_);
        if (!AcknowledgesEarlierJob(*pdu, reference, earlier)) return 0;
    }
}

int Client::CheckTransfer(int area, int db, int start, int amount, int word_length, const void* buffer) const {
    if (buffer == nullptr || !KnownArea(area) || start < 0 || amount < 1) return kInvalidParams;
    // A data block needs a number from 1 to 65535; the other areas must pass 0.
    if (area == kAreaDataBlock ? db < 1 || db > 65535 : db != 0) return kInvalidParams;
    if (word_length == kWordLengthBit) return amount == 1 && start <= kMaxBitAddress ? 0 : kInvalidParams;
    if (word_length != kWordLengthByte) return kInvalidParams;
    // Computed in 64 bits, since start plus amount times 8 can overflow an int. Start 2097151 with
    // amount 1 ends exactly at 0xFFFFFF and passes; amount 2 is refused.
    const std::int64_t last_bit = (static_cast<std::int64_t>(start) + amount) * 8 - 1;
    return last_bit <= kMaxBitAddress ? 0 : kInvalidParams;
}

// request_sent_ is cleared before the checks, so a rejected call never reports an earlier call's
// request. If a later chunk fails, the buffer already holds the chunks before it.
int Client::ReadArea(int area, int db, int start, int amount, int word_length, void* buffer) {
    request_sent_ = false;
    if (const int error = CheckTransfer(area, db, start, amount, word_length, buffer)) return error;
    if (!connected_) return kNotConnected;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const bool bits = word_length == kWordLengthBit;
    // A 480-byte PDU leaves 462 bytes, so 1000 bytes are read as 462, 462 and 76. The minimum
    // checked in Connect keeps the limit above zero; otherwise the loop would not advance.
    const int chunk_limit = pdu_length_ - kReadOverhead;
    for (int done = 0; done < amount;) {
        const int chunk = std::min(amount - done, chunk_limit);
        // A bit transfer already passes a bit address; a byte offset is multiplied by 8, so the
        // second chunk from offset 0 starts at bit 3696.
        const VariableItem item{area, db, bits ? start : (start + done) * 8, word_length, chunk};
        const std::uint16_t reference = ++reference_;
        std::span<const std::uint8_t> pdu;
        if (const int error = Exchange(BuildReadRequest(reference, item), reference, &pdu)) return error;
        const int error = ParseReadReply(pdu, reference, {out + done, static_cast<std::size_t>(chunk)});
        // An answer that makes no sense ends the connection, while a refusal is a valid answer and
        // keeps it.
        if (error != 0) return error == kInvalidCpuAnswer ? Fail(error) : error;
        done += chunk;
    }
    return 0;
}

// A split write is not atomic: when a later chunk fails, the earlier ones have already been
// accepted by the CPU.
int Client::WriteArea(int area, int db, int start, int amount, int word_length, const void* buffer) {
    request_sent_ = false;
    if (const int error = CheckTransfer(area, db, start, amount, word_length, buffer)) return error;
    if (!connected_) return kNotConnected;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const bool bits = word_length == kWordLengthBit;
    // Requests carry the data here, so less fits than in a read: 452 bytes of a 480-byte PDU.
    const int chunk_limit = pdu_length_ - kWriteOverhead;
    for (int done = 0; done < amount;) {
        const int chunk = std::min(amount - done, chunk_limit);
        const VariableItem item{area, db, bits ? start : (start + done) * 8, word_length, chunk};
        const std::uint16_t reference = ++reference_;
        std::uint8_t bit_value = 0;
        std::span<const std::uint8_t> data(in + done, static_cast<std::size_t>(chunk));
        if (bits) {
            // Any non-zero byte is sent as 1. bit_value must outlive the request's construction
            // because data only points to it.
            bit_value = in[0] != 0 ? 1 : 0;
            data = {&bit_value, 1};
        }
        std::span<const std::uint8_t> pdu;
        if (const int error = Exchange(BuildWriteRequest(reference, item, data), reference, &pdu)) return error;
        const int error = ParseWriteReply(pdu, reference);
        if (error != 0) return error == kInvalidCpuAnswer ? Fail(error) : error;
        done += chunk;
    }
    return 0;
}

}  // namespace s7
