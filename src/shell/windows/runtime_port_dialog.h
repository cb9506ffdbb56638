#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/actions/runtime_serial_override.h"

class HmiProjectModel;

// The locked runtime's modal "现场运行设置 · PLC 串口": picks the target Modbus RTU device and a
// local port and stores the choice in "hmi_runtime.ini", never in the project. The frame loop
// draws it every frame of a locked runtime (before the about window); it shows while `open` is
// set and its close button clears it.

// Shell state the dialog reads and changes; all owned by main.
struct RuntimePortDialogContext {
    HmiProjectModel& model;
    RuntimeSerialOverride& serial;  // target device id, override port text, RTU list
    bool& use_project_port;         // "使用工程中的端口"
    bool& open;
    const std::filesystem::path& runtime_settings_file;  // "hmi_runtime.ini"
    bool auto_start_option;                              // the process was started with --auto-start
    bool& auto_start_pending;
    const bool& running;
    std::string& notice;
};

// The port list, read when the dialog appears rather than in every frame.
struct RuntimePortDialogState {
    bool listed = false;
    std::vector<std::string> ports;
    std::function<std::vector<std::string>()> list_ports;  // empty: the computer's serial ports
};

inline constexpr const char* kNoSerialPortRow = "未发现 COM 端口";
inline constexpr const char* kInvalidPortNotice = "串口格式无效或目标 RTU 设备不存在。请重新选择 COM 端口。";

// Rows of "本机串口": the listed ports plus the override text when it is not among them, sorted;
// the single row "未发现 COM 端口" when both give nothing.
std::vector<std::string> PortDialogRows(const std::vector<std::string>& ports, const std::string& override_text);

// The port the dialog shows selected: the override text when it is a row, else the first row.
std::string ShownPortRow(const std::vector<std::string>& rows, const std::string& override_text);

// The device the dialog shows selected: the target id when it is in the RTU list, else the
// first entry's id; 0 with an empty list.
int ShownTargetDeviceId(const RuntimeSerialOverride& serial);

// A row of "目标设备": the device's name and " (" id ")" when an enabled Modbus RTU device has the
// id, else "PLC " and the id.
std::string TargetDeviceLabel(const HmiProjectModel& model, int device_id);

// "确认" for a project without an enabled Modbus RTU device: PortConfigured "1", the dialog
// closes and a --auto-start process arms the automatic start.
void ConfirmWithoutRtuDevice(const RuntimePortDialogContext& context);

// "保存并进入运行" with the shown target device and port: the override is applied in memory,
// then PortConfigured, SerialDeviceId and SerialPort are written. An invalid port or a missing
// device writes nothing and keeps the dialog open with the notice. A settings file that cannot
// be written does not hold the run back: the choice stays in force for this run and the notice
// says that it was not stored.
bool SaveRuntimePortChoice(const RuntimePortDialogContext& context, int target_device_id, const std::string& port);

void DrawRuntimePortDialog(RuntimePortDialogState& state, const RuntimePortDialogContext& context);
