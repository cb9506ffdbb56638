/*
 * Brings serial port names to one spelling and explains COM names that have no device file here.
 * MissingComPortMessage normalizes first, and both functions let plain /dev/ paths through.
 */
#include "comm/com_port_name.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace hmi {
namespace {

// Five digits allow at most 99999, which keeps the sum in NormalizeComPortName from overflowing.
constexpr std::size_t kMaxDigits = 5;

// Normalizing must change nothing, which rejects "/dev/../x" and "/dev//ttyS0".
bool IsPlainDevicePath(const std::string& name) {
    return name.size() > 5 && name.rfind("/dev/", 0) == 0 &&
           std::filesystem::path(name).lexically_normal().native() == name;
}

}  // namespace

std::string NormalizeComPortName(std::string port_name) {
    std::string name;
    for (char c : port_name) {
        if (!std::isspace(static_cast<unsigned char>(c))) name.push_back(c);
    }
    // Must come before the upper-casing, since device paths are case-sensitive.
    if (IsPlainDevicePath(name)) return name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    // The minimum keeps names shorter than three characters from wrapping below zero. "COM007" has
    // 6 - 3 = 3 digits and ends as "COM7".
    const std::size_t digits = name.size() - std::min<std::size_t>(name.size(), 3);
    bool valid = name.rfind("COM", 0) == 0 && digits >= 1 && digits <= kMaxDigits;
    unsigned number = 0;
    for (std::size_t i = 3; valid && i < name.size(); ++i) {
        valid = name[i] >= '0' && name[i] <= '9';
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (!valid) throw std::runtime_error("串口名称无效，请选择本机串口（/dev/ 下的设备，如 /dev/ttyUSB0）");
    if (number == 0) throw std::runtime_error("串口编号必须大于0");
    return "COM" + std::to_string(number);
}

std::string MissingComPortMessage(const std::string& port_name) {
    std::string name;
    try {
        name = NormalizeComPortName(port_name);
    } catch (const std::exception&) {
        return {};  // a malformed name has its own message
    }
    if (IsPlainDevicePath(name)) return {};
    // The serial line opens a bare name below /dev/ (a udev rule may give a COM name there).
    std::error_code ignored;
    // With the error_code, a failed look-up counts as not existing instead of throwing.
    if (std::filesystem::exists("/dev/" + port_name, ignored)) return {};
    return "串口 " + name +
           " 无法打开：本机串口以 /dev/ 下的设备路径命名，没有 COM 端口。请在“运行设置 → PLC 串口…”中"
           "选择本机串口，或启动时用 --serial-port 指定（如 --serial-port "
           "/dev/ttyUSB0）；编辑器中请在设备管理里改为本机串口。";
}

}  // namespace hmi
