#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The bytes of the S7 exchange: ISO-on-TCP frames (a 4-byte TPKT header, then a COTP header)
// carrying S7 PDUs. Builders return whole frames; parsers check every length taken from the
// wire before using it and answer with a result code of s7_error.h.
namespace s7 {

constexpr std::size_t kTpktHeaderSize = 4;
constexpr std::size_t kMaxFrameSize = 4096;

// One variable: area, block, start as a bit address (byte × 8 + bit), transport size (1 bit,
// 2 byte) and count of elements of that size.
struct VariableItem {
    int area = 0;
    int db = 0;
    int bit_address = 0;
    int transport = 0;
    int count = 0;
};

std::vector<std::uint8_t> BuildConnectRequest(std::uint16_t local_tsap, std::uint16_t remote_tsap);
std::vector<std::uint8_t> BuildSetupCommunication(std::uint16_t reference, std::uint16_t pdu_length);
std::vector<std::uint8_t> BuildReadRequest(std::uint16_t reference, const VariableItem& item);
std::vector<std::uint8_t> BuildWriteRequest(std::uint16_t reference, const VariableItem& item,
                                            std::span<const std::uint8_t> data);

// The payload length a TPKT header announces, or -1 when the header is not a TPKT header or the
// length cannot hold a COTP header or exceeds kMaxFrameSize.
int TpktPayloadLength(std::span<const std::uint8_t, kTpktHeaderSize> header);

// The COTP connection confirm (the TPKT payload).
int ParseConnectConfirm(std::span<const std::uint8_t> payload);

// The S7 PDU inside a COTP data TPDU (the TPKT payload), or an error.
int ExtractDataPdu(std::span<const std::uint8_t> payload, std::span<const std::uint8_t>* pdu);

int ParseSetupReply(std::span<const std::uint8_t> pdu, std::uint16_t reference, int* pdu_length);
// Copies exactly out.size() bytes of item data into out.
int ParseReadReply(std::span<const std::uint8_t> pdu, std::uint16_t reference, std::span<std::uint8_t> out);
int ParseWriteReply(std::span<const std::uint8_t> pdu, std::uint16_t reference);
// Whether the PDU acknowledges a job sent before the one with `reference`, at most `earlier`
// jobs back: a late or repeated answer, no answer to that job.
bool AcknowledgesEarlierJob(std::span<const std::uint8_t> pdu, std::uint16_t reference, std::uint16_t earlier);

}  // namespace s7
