#pragma once

#include <string>
#include <vector>

#include "model/records/device_records.h"

class HmiProjectModel;

// The port an enabled Modbus RTU device had in the project file.
struct ProjectSerialPort {
    int device_id = 0;
    std::string port;
};

// The local serial-port override of a locked runtime. It changes only the device in memory;
// the project file is never written.
struct RuntimeSerialOverride {
    int device_id = 0;  // 0: none chosen yet
    std::string port;   // the override port text, empty: the project's
    std::vector<ProjectSerialPort> project_ports;
};

// One entry per enabled Modbus RTU device of the opened project, in project order, with the
// port the project file gave it.
std::vector<ProjectSerialPort> CollectProjectSerialPorts(const HmiProjectModel& model);

// The first enabled Modbus RTU device in project order, with that id unless `device_id` is 0;
// null when there is none.
HmiDevice* FindRuntimeSerialDevice(HmiProjectModel& model, int device_id);
const HmiDevice* FindRuntimeSerialDevice(const HmiProjectModel& model, int device_id);

// A port text this computer accepts for an override: "COM" and one or more ASCII digits, or the
// absolute path of a serial terminal device below /dev/ (a link to one is followed). Empty
// `reason` on acceptance, else an English reason for the log.
bool IsRuntimeSerialPortText(const std::string& port, std::string& reason);

// The override text as stored: a COM name in upper case; a device path exactly as given,
// because device paths are case-sensitive.
std::string NormalizeRuntimeSerialPortText(const std::string& port);

// Points the target device (as FindRuntimeSerialDevice finds it) at `port` in memory and
// remembers the override. An empty port means no override: true, nothing changed. False,
// with the model unchanged and a WARN line saying why, for a missing device or a port text
// IsRuntimeSerialPortText refuses; the caller shows its own message.
bool ApplyRuntimeSerialOverride(HmiProjectModel& model, RuntimeSerialOverride& override_state, int device_id,
                                const std::string& port);

// Puts the project file's port back into the target device and forgets the override port text.
// False when the device or its project port entry (matched by the exact id) is missing.
bool RestoreProjectSerialPort(HmiProjectModel& model, RuntimeSerialOverride& override_state, int device_id);
