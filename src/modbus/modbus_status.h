#pragma once

#include <cstdint>

// Every operation of the library returns a ModbusStatus. The top byte tells the class:
// 0 good, 0x80 processing (call again with the same arguments), 0x02 uncertain,
// and any status with bit 0x01000000 set is bad, its low 24 bits saying what failed.
using ModbusStatus = int32_t;

constexpr ModbusStatus StatusGood = 0x00000000;
constexpr ModbusStatus StatusProcessing = static_cast<ModbusStatus>(0x80000000u);
constexpr ModbusStatus StatusUncertain = 0x02000000;
constexpr ModbusStatus StatusBad = 0x01000000;

// 0x01000000 + n: the server answered with exception code n.
constexpr ModbusStatus StatusBadNotCorrectRequest = 0x01000102;
constexpr ModbusStatus StatusBadNotCorrectResponse = 0x01000103;
constexpr ModbusStatus StatusBadWriteBufferOverflow = 0x01000104;
constexpr ModbusStatus StatusBadReadBufferOverflow = 0x01000105;
constexpr ModbusStatus StatusBadPortClosed = 0x01000106;

constexpr ModbusStatus StatusBadSerialOpen = 0x01000201;
constexpr ModbusStatus StatusBadSerialWrite = 0x01000202;
constexpr ModbusStatus StatusBadSerialRead = 0x01000203;
constexpr ModbusStatus StatusBadSerialReadTimeout = 0x01000204;

constexpr ModbusStatus StatusBadAscMissColon = 0x01000301;
constexpr ModbusStatus StatusBadAscMissCrLf = 0x01000302;
constexpr ModbusStatus StatusBadAscChar = 0x01000303;
constexpr ModbusStatus StatusBadLrc = 0x01000304;
constexpr ModbusStatus StatusBadCrc = 0x01000401;

constexpr ModbusStatus StatusBadTcpCreate = 0x01000501;
constexpr ModbusStatus StatusBadTcpConnect = 0x01000502;
constexpr ModbusStatus StatusBadTcpWrite = 0x01000503;
constexpr ModbusStatus StatusBadTcpRead = 0x01000504;
constexpr ModbusStatus StatusBadTcpReadTimeout = 0x01000509;

constexpr ModbusStatus StatusBadUdpCreate = 0x01000601;
constexpr ModbusStatus StatusBadUdpWrite = 0x01000602;
constexpr ModbusStatus StatusBadUdpRead = 0x01000603;
constexpr ModbusStatus StatusBadUdpBind = 0x01000604;
constexpr ModbusStatus StatusBadUdpReadTimeout = 0x01000605;

// Finished and good: the top byte is 0.
constexpr bool ModbusIsGood(ModbusStatus status) { return (static_cast<uint32_t>(status) >> 24) == 0; }
constexpr bool ModbusIsBad(ModbusStatus status) { return (static_cast<uint32_t>(status) & 0x01000000u) != 0; }
constexpr bool ModbusIsProcessing(ModbusStatus status) { return (static_cast<uint32_t>(status) >> 24) == 0x80; }
constexpr bool ModbusIsUncertain(ModbusStatus status) { return (static_cast<uint32_t>(status) >> 24) == 0x02; }
