#include "comm/com_port_name.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace hmi {
namespace {

constexpr std::size_t kMaxDigits = 5;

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
    if (IsPlainDevicePath(name)) return name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    const std::size_t digits = name.size() - std::min<std::size_t>(name.size(), 3);
    bool valid = name.rfind("COM", 0) == 0 && digits >= 1 && digits <= kMaxDigits;
    unsigned number = 0;
    for (std::size_t i = 3; valid && i < name.size(); ++i) {
        valid = name[i] >= '0' && name[i] <= '9';
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (!valid) throw std::runtime_error("串口名称无效，请选择本机COM口");
    if (number == 0) throw std::runtime_error("串口编号必须大于0");
    return "COM" + std::to_string(number);
}

}  // namespace hmi
