#pragma once

#include <cstdint>

#include "platform/tcp_socket.h"

// A FINS client over FINS/TCP: one context per PLC connection, memory area reads and writes of
// bits and words split into frames that fit, and numeric return codes (0 = success). Every wait
// ends at the calling thread's deadline, set by FinsSetTimeout before each exchange.

// Return codes; a FINS end code of the PLC is (MRES & 0x7F) × 256 + (SRES & 0x3F).
enum FinsCode : int {
    kFinsOk = 0,
    kFinsNoContext = 0x8001,
    kFinsNotConnected = 0x8002,
    kFinsNoMemory = 0x8003,
    kFinsNotIpv4 = 0x8005,
    kFinsTooManyErrors = 0x8006,
    kFinsUnansweredCommand = 0x8007,
    kFinsNoReadAddress = 0x8101,
    kFinsNoWriteAddress = 0x8102,
    kFinsNoData = 0x8103,
    kFinsBadReadAddress = 0x8201,
    kFinsBadWriteAddress = 0x8202,
    kFinsNoReadArea = 0x8301,
    kFinsNoWriteArea = 0x8302,
    kFinsNoCommand = 0x8701,
    kFinsNoBodyLength = 0x8702,
    kFinsBadBodyLength = 0x8703,
    kFinsFrameTooLong = 0x8704,
    kFinsTcpHeaderNotSent = 0x8705,
    kFinsCommandNotSent = 0x8706,
    kFinsResponseIncomplete = 0x8707,
    kFinsUnknownTcpError = 0x870B,
    kFinsTcpHeaderIncomplete = 0x870C,
    kFinsTcpHeaderMalformed = 0x8900,
    kFinsSocketError = 0x8A00,
    kFinsSendErrno = 0xC000,
};

constexpr int kFinsMaxBody = 2000;
constexpr int kFinsReadChunk = 269;
constexpr int kFinsWriteChunk = 267;
constexpr int kFinsCsCjSeries = 2;

struct FinsContext {
    char address[128];
    std::uint16_t port;
    hmi::platform::TcpSocket socket;
    int error_count;
    int error_max;
    int last_error;
    bool error_changed;
    std::uint8_t local_net, local_node, local_unit;
    std::uint8_t remote_net, remote_node, remote_unit;
    std::uint8_t sid;
    std::uint8_t commands_sent;  // on the connection, up to 255
    std::uint8_t comm_type;      // 0 not connected, 1 TCP
    int plc_mode;                // 0 unknown, 1 CV series, 2 CS/CJ series
};

// The calling thread's time-out (clamped to 50..5000 ms) and a deadline that far ahead.
void FinsSetTimeout(int milliseconds);

// Null only when no context could be made; otherwise *error tells whether it is connected.
FinsContext* FinsConnectTcp(const char* address, int port, std::uint8_t local_net, std::uint8_t local_node,
                            std::uint8_t local_unit, std::uint8_t remote_net, std::uint8_t remote_node,
                            std::uint8_t remote_unit, int* error, int error_max);
void FinsClose(FinsContext* context);

// Bits are one byte each (0 or 1); words are big-endian byte pairs, as on the wire.
int FinsReadBits(FinsContext* context, const char* address, std::uint8_t* bits, int count);
int FinsReadWords(FinsContext* context, const char* address, std::uint8_t* words, int count);
int FinsWriteBits(FinsContext* context, const char* address, const std::uint8_t* bits, int count);
int FinsWriteWords(FinsContext* context, const char* address, const std::uint8_t* words, int count);
