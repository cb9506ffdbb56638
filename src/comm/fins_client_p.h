#pragma once

// Inside the FINS client: the command buffer, address texts, the memory-area table and the
// deadline-bound socket calls.

#include <cstddef>
#include <cstdint>

#include "comm/fins_client.h"

constexpr int kFinsHeaderSize = 12;  // the 10-byte FINS header, then MRC and SRC

// The header and the body, one after the other as they go on the wire; a response is received
// into the same buffer.
struct FinsCommand {
    std::uint8_t frame[kFinsHeaderSize + kFinsMaxBody];
    std::uint8_t* header() { return frame; }
    std::uint8_t* body() { return frame + kFinsHeaderSize; }
};

struct FinsAddress {
    char name[4];
    int word;
    int bit;
};

constexpr int kFinsRead = 0x01;
constexpr int kFinsWrite = 0x02;

struct FinsAreaRow {
    int plc_mode;
    const char* name;
    int bits;
    int element_bytes;
    int area_code;
    int low, high;
    int first_address;  // word low as word × 256 + bit
    int access;
    bool forced;
};

// True on failure, as the decoder's callers test it.
bool FinsDecodeAddress(const char* text, FinsAddress* address);
const FinsAreaRow* FinsFindArea(const FinsContext* context, const FinsAddress& address, int bits, int access,
                                bool forced);

int FinsTransact(FinsContext* context, FinsCommand* command, int* body_length, bool response_expected);
void FinsFillHeader(FinsContext* context, FinsCommand* command, std::uint8_t mrc, std::uint8_t src);
int FinsRecordError(FinsContext* context, int code);
void FinsDisconnect(FinsContext* context);
int FinsSocketError(int error_number);
int FinsTcpError(std::uint32_t error_code);

// Socket calls bounded by the calling thread's deadline; -1 sets errno-like *error.
int FinsWaitSocket(hmi::platform::TcpSocket socket, bool writable, int* error);
int FinsConnectSocket(hmi::platform::TcpSocket socket, std::uint32_t address, std::uint16_t port, int* error);
long FinsSend(hmi::platform::TcpSocket socket, const std::uint8_t* data, long length, int* error);
long FinsRecv(hmi::platform::TcpSocket socket, std::uint8_t* data, long length, int* error);
long FinsRecvAll(hmi::platform::TcpSocket socket, std::uint8_t* data, long length, int* error);
int FinsThreadTimeout();
