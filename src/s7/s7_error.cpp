/*
 * Translates between the client's combined result codes, their readable text and the CPU's own
 * return codes. ErrorText masks out the three parts of a code and joins their texts, while
 * ItemReturnCodeError and HeaderError turn a refusal found in an answer into a client part. Codes
 * without an entry become a general error rather than success.
 */
#include "s7/s7_error.h"

#include <cerrno>

namespace s7 {
namespace {

// The mask does not shift the part down, so it compares directly with the enum values, which
// already sit in the upper bits.
std::string ClientText(int part) {
    switch (part) {
    case 0: return {};
    case kInvalidParams: return "CLI : invalid param(s) supplied";
    case kInvalidCpuAnswer: return "CLI : invalid CPU answer";
    case kJobTimeout: return "CLI : Job Timeout";
    case kFunctionRefused: return "CLI : function refused by CPU (Unknown error)";
    case kPduNegotiation: return "CLI : Error during PDU negotiation";
    case kNotConnected: return "CLI : Client not connected";
    case kAddressOutOfRange: return "CPU : Address out of range";
    case kInvalidTransportSize: return "CPU : Invalid Transport size";
    case kDataSizeMismatch: return "CPU : Data size mismatch";
    case kItemNotAvailable: return "CPU : Item not available";
    case kFunctionNotAvailable: return "CPU : Function not available";
    default: return "CLI : Unknown error";
    }
}

// The leading space separates this text from the one before it, and stays when there is no client
// part.
std::string IsoText(int part) {
    switch (part) {
    case 0: return {};
    case kIsoConnect: return " ISO : Connection error";
    case kIsoInvalidPdu: return " ISO : Invalid PDU received";
    default: return " ISO : Unknown error";
    }
}

// The part is an errno value, so the cases use the platform's own names; an unlisted number is
// kept in the text.
std::string TcpText(int part) {
    switch (part) {
    case 0: return {};
    case ECONNREFUSED: return " TCP : Connection refused";
    case ETIMEDOUT: return " TCP : Connection timed out";
    case ECONNRESET:
    case EPIPE: return " TCP : Connection reset by peer";
    case EHOSTUNREACH: return " TCP : Unreachable host";
    case ENETUNREACH: return " TCP : Network unreachable";
    case ENETDOWN: return " TCP : Network down";
    case EADDRNOTAVAIL: return " TCP : Address not available";
    case EADDRINUSE: return " TCP : Address already in use";
    case EMFILE:
    case ENFILE: return " TCP : Too many open sockets";
    case ENOBUFS: return " TCP : No buffer space available";
    default: return " TCP : Other Socket error (" + std::to_string(part) + ")";
    }
}

}  // namespace

// For example kIsoConnect | ECONNREFUSED gives " ISO : Connection error TCP : Connection refused".
// WriteFailureReason searches for such phrases, so rewording them can change the reason it picks.
std::string ErrorText(int code) {
    return ClientText(code & kClientErrorMask) + IsoText(code & kIsoErrorMask) + TcpText(code & kTcpErrorMask);
}

int ItemReturnCodeError(int return_code) {
    switch (return_code) {
    case 0xFF: return 0;
    case 0x05: return kAddressOutOfRange;
    case 0x06: return kInvalidTransportSize;
    case 0x07: return kDataSizeMismatch;
    case 0x0A: return kItemNotAvailable;
    default: return kFunctionRefused;
    }
}

// Class and code are joined into one number, the class in the high byte: class 0x81 with code 0x04
// matches 0x8104.
int HeaderError(int error_class, int error_code) {
    switch ((error_class << 8) | error_code) {
    case 0x0000: return 0;
    case 0x8104: return kFunctionNotAvailable;
    case 0xD209: return kItemNotAvailable;
    default: return kFunctionRefused;
    }
}

}  // namespace s7
