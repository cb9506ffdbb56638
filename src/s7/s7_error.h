#pragma once

#include <string>

// Result codes of the S7 client: 0 is success; otherwise up to three parts are combined, the
// client's own (bits 20..31), the ISO transport's (bits 16..19) and the TCP socket's (bits 0..15,
// the errno value).
namespace s7 {

enum ClientError : int {
    kInvalidParams = 1 << 20,
    kInvalidCpuAnswer = 2 << 20,
    kJobTimeout = 3 << 20,
    kFunctionRefused = 4 << 20,
    kPduNegotiation = 5 << 20,
    kNotConnected = 6 << 20,
    kAddressOutOfRange = 7 << 20,
    kInvalidTransportSize = 8 << 20,
    kDataSizeMismatch = 9 << 20,
    kItemNotAvailable = 10 << 20,
    kFunctionNotAvailable = 11 << 20,
};

enum IsoError : int {
    kIsoConnect = 1 << 16,
    kIsoInvalidPdu = 2 << 16,
};

constexpr int kClientErrorMask = static_cast<int>(0xFFF00000u);
constexpr int kIsoErrorMask = 0x000F0000;
constexpr int kTcpErrorMask = 0x0000FFFF;

// A TCP part from an errno value.
inline int TcpError(int error_number) { return error_number & kTcpErrorMask; }

// The readable text of a result code: client, ISO and TCP parts in that order; empty for 0.
std::string ErrorText(int code);

// The client part for a refusal the CPU sends in an item's return code (0xFF is success).
int ItemReturnCodeError(int return_code);

// The client part for a refusal the CPU sends in the header's error class and code.
int HeaderError(int error_class, int error_code);

}  // namespace s7
