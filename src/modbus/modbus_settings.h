#pragma once

#include <cstdint>

// Port type codes of the factories.
namespace ModbusPortType {
enum Type : int {
    Asc = 0,         // ASCII frame on a serial line
    Rtu = 1,         // RTU frame on a serial line
    Tcp = 2,         // MBAP header and PDU over TCP
    Udp = 3,         // MBAP header and PDU over UDP
    AscOverTcp = 4,  // ASCII frame over TCP
    RtuOverTcp = 5,  // RTU frame over TCP
    AscOverUdp = 6,  // ASCII frame over UDP
    RtuOverUdp = 7,  // RTU frame over UDP
};
}

namespace ModbusParity {
enum Type : int { NoParity = 0, EvenParity = 1, OddParity = 2, SpaceParity = 3, MarkParity = 4 };
}

namespace ModbusStopBits {
enum Type : int { OneStop = 0, OneAndHalfStop = 1, TwoStop = 2 };
}

namespace ModbusFlowControl {
enum Type : int { NoFlowControl = 0, HardwareControl = 1, SoftwareControl = 2 };
}

// Serial port settings; the factory copies every field.
struct ModbusSerialSettings {
    const char* portName;  // device path, for example "/dev/ttyUSB0"
    int32_t baudRate;
    int8_t dataBits;
    int32_t parity;             // ModbusParity
    int32_t stopBits;           // ModbusStopBits
    int32_t flowControl;        // ModbusFlowControl
    uint32_t timeoutFirstByte;  // ms a reply's first byte is awaited; becomes the port's time-out
    uint32_t timeoutInterByte;  // ms, the longest gap between two bytes of one frame
};

// TCP and UDP port settings.
struct ModbusNetSettings {
    const char* host;  // host name or IPv4 address
    uint16_t port;
    uint32_t timeout;  // ms, connect and reply time-out; becomes the port's time-out
};

// "COM1", 9600 8N1, no flow control, first byte 1000 ms, inter-byte 50 ms.
const ModbusSerialSettings& ModbusDefaultSerialSettings();
// "localhost", 502, 3000 ms.
const ModbusNetSettings& ModbusDefaultNetSettings();
