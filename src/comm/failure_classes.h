#pragma once

#include <cstdint>

#include "comm/device_session.h"

namespace hmi {

// Where a failure code comes from. Modbus and FINS codes are the client libraries' whole
// statuses (their own and the device's); the others are what the device or server answered.
enum class FailureSource : std::uint8_t {
    kModbusStatus,     // a Modbus library status; 0x01000000 + n is exception n
    kOpcUaService,     // the service result of an OPC UA response or ServiceFault
    kOpcUaNodeStatus,  // the status a server gave one node of a read or write
    kOpcUaConnect,     // why an OPC UA session could not be made
    kS7Connect,        // an S7 result code of making the connection (ISO and PDU set-up)
    kS7Answer,         // the client part of an S7 result code after the CPU answered
    kMcEndCode,        // the end code of an MC 3E response
    kFinsLibraryCode,  // a FINS library return code; below 0x8000 the PLC's end code
};

// One row: the codes `first`..`last` of a source mean `failure`. The first row that holds a code
// decides; each source ends with a row that holds every code.
struct FailureClassRow {
    FailureSource source;
    std::uint32_t first;
    std::uint32_t last;
    IoFailure failure;
};

// How far the request behind `code` got, by the rows above.
IoFailure ClassifyFailure(FailureSource source, std::uint32_t code);

}  // namespace hmi
