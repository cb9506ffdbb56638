/*
 * Decides whether device settings, vendor options and string tags are usable, by plain functions
 * that keep no state and stop at the first broken rule. ValidateDeviceSettings tests what the
 * transports share, then hands Modbus RTU to the serial checks and the rest to the network checks,
 * which pass OPC UA on to its endpoint and security rules. Vendor options and string tags have
 * entry points of their own that ValidateDeviceSettings does not call, so a caller that needs them
 * checked must call them too.
 */
#include "comm/device_settings_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "comm/device_packs.h"
#include "model/records/device_records.h"
#include "model/records/device_text_rules.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"

namespace hmi {
namespace {

constexpr std::string_view kOpcScheme = "opc.tcp://";
constexpr std::string_view kDevicePathPrefix = "/dev/";
constexpr std::size_t kLongestHost = 2048;
constexpr std::size_t kLongestDevicePath = 4096;

// The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and count as
// control characters. With it, Chinese text passes.
bool IsPrintable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The limit is one higher than in IsPrintable, so the space (0x20) is refused as well.
bool HasNoBlankOrControl(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x21 || byte == 0x7f;
    });
}

// The empty check is needed because all_of is true for an empty range.
bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, 1..65535; leading zeros allowed.
bool IsPortNumber(std::string_view text) {
    if (!IsDigits(text)) return false;
    uint32_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so value is at most 65535 before the next step and cannot
        // overflow however long the text is: "65536" stops here, "0080" gives 80.
        if (value > 65535) return false;
    }
    return value >= 1;
}

// An optional "-" and decimal digits that fit a signed 32-bit integer within min..max.
bool IsIntegerWithin(std::string_view text, int min, int max) {
    const bool negative = text.starts_with("-");
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // Also refuses a lone "-", whose digits are empty, and a leading "+".
    if (!IsDigits(digits)) return false;
    int64_t magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        // The bound is one above INT32_MAX so that "-2147483648" gets through; the same digits
        // without the sign fail the range test below.
        if (magnitude > 2147483648LL) return false;
    }
    const int64_t number = negative ? -magnitude : magnitude;
    return number >= INT32_MIN && number <= INT32_MAX && number >= min && number <= max;
}

// A negative value turns into a very large unsigned one, so this single comparison refuses both
// ends: with limit 255, -1 and 256 are both above.
bool Above(int value, unsigned limit) { return static_cast<unsigned>(value) > limit; }

// On Linux a serial port is named by its device path; only a plain, normalised path counts.
bool IsDevicePath(std::string_view port) {
    // The normalisation works on the text alone and does not look at the file system.
    // "/dev/ttyUSB0" equals its normal form; "/dev/../etc/x" becomes "/etc/x" and is refused
    // although it has the prefix.
    return port.size() > kDevicePathPrefix.size() && port.size() <= kLongestDevicePath &&
           port.starts_with(kDevicePathPrefix) && HasNoBlankOrControl(port) &&
           std::filesystem::path(port).lexically_normal().native() == port;
}

std::string ValidateSerialLine(const HmiDevice& device) {
    if (!IsDevicePath(device.serial_port)) {
        std::string name = device.serial_port;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        // Windows also accepts the device form of a port name: "\\.\com12" is upper-cased above
        // and cut here to "COM12". Only this local copy changes, not the device's setting.
        if (name.size() > 3 && name.starts_with("\\\\.\\")) name.erase(0, 4);
        // Four characters are the least that leave a digit after "COM".
        if (name.size() < 4 || !name.starts_with("COM")) return "请选择本机COM串口，例如COM7";
        if (!IsPortNumber(std::string_view(name).substr(3))) return "COM口编号无效";
    }
    if (device.baud <= 0) return "波特率必须大于0";
    if (device.data_bits < 5 || device.data_bits > 8 || Above(device.parity, 2) || device.stop_bits < 1 ||
        device.stop_bits > 2) {
        return "串口格式无效：数据位5～8、校验无/奇/偶、停止位1或2";
    }
    return {};
}

// Takes the endpoint without its scheme. For "plc:4840/path" the authority is "plc:4840" and the
// port "4840"; the port may be left out, the host may not.
std::string ValidateOpcEndpoint(std::string_view rest) {
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.empty() || rest.find_first_of("?#") != std::string_view::npos) return "OPC UA终结点地址无效";
    std::string_view port;
    bool has_port = false;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // A bracket closing at index 1 means "[]", an empty address.
        if (close == std::string_view::npos || close == 1) return "OPC UA IPv6地址须使用[地址]:端口格式";
        // In "[::1]:4840" the bracket closes at 4, a colon must follow at 5 and the port starts at
        // 6. Nothing after the bracket means no port was given.
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':' || close + 2 >= authority.size()) return "OPC UA IPv6端口格式无效";
            port = authority.substr(close + 2);
            has_port = true;
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        // A second colon means an IPv6 address without brackets, where address and port cannot be
        // told apart. A missing host (":4840") or port ("plc:") ends here too.
        if (authority.find(':', colon + 1) != std::string_view::npos || colon == 0 || colon + 1 == authority.size()) {
            return "OPC UA IPv6地址须使用方括号";
        }
        port = authority.substr(colon + 1);
        has_port = true;
    }
    if (has_port && !IsPortNumber(port)) return "OPC UA终结点端口须为1～65535";
    return {};
}

// A host without the scheme skips the endpoint check, since ValidateNetwork has then already
// checked tcp_port. In mode 1 the certificate settings are only tested for being filled in; no
// file is opened.
std::string ValidateOpcSecurity(const HmiDevice& device) {
    if (device.host == kOpcScheme) return "OPC UA地址缺少主机";
    if (device.host.starts_with(kOpcScheme)) {
        const std::string endpoint_error = ValidateOpcEndpoint(std::string_view(device.host).substr(kOpcScheme.size()));
        if (!endpoint_error.empty()) return endpoint_error;
    }
    if (device.opc_security_mode == 0) {
        if (!device.opc_allow_unsecured) return "OPC UA未允许隔离网络非加密连接";
        // An account is accepted only with mode 1, so a user name never goes with an unencrypted
        // connection.
        if (!device.opc_username.empty()) return "OPC UA账号认证必须使用签名加密连接";
        return {};
    }
    if (device.opc_security_mode == 1) {
        if (device.opc_certificate.empty() || device.opc_private_key.empty() || device.opc_trusted_server.empty() ||
            device.opc_application_uri.empty()) {
            return "OPC UA加密配置缺少证书、私钥、受信证书或应用URI";
        }
        return {};
    }
    return "OPC UA安全模式无效";
}

std::string ValidateNetwork(const HmiDevice& device) {
    if (device.host.empty() || device.host.size() > kLongestHost || !HasNoBlankOrControl(device.host)) {
        return "主机地址为空、过长或包含空白/控制字符";
    }
    const bool opc = device.transport == kHmiTransportOpcUa;
    // A full OPC UA address brings its own port, so tcp_port is not looked at for it.
    if (!(opc && device.host.starts_with(kOpcScheme))) {
        if (device.tcp_port < 1 || device.tcp_port > 65535) return "TCP端口须为1～65535，不会自动截断或换端口";
        if (!opc && device.host.find("://") != std::string::npos) return "此协议请填写主机名或IP，不填写网址前缀";
    }
    switch (device.transport) {
    case kHmiTransportS7Tcp:
        if (Above(device.s7_rack, 7) || Above(device.s7_slot, 31)) return "S7机架须为0～7，槽位须为0～31";
        return {};
    case kHmiTransportMc3eTcp:
        if (Above(device.native_network, 255) || Above(device.native_node, 255)) {
            return "MC网络号/节点号须为0～255，不会自动截断";
        }
        return {};
    case kHmiTransportFinsTcp:
        // Only the lower bound is left to test; the upper one was checked above for every host
        // without the OPC UA scheme.
        if (device.tcp_port < 1024) return "FINS TCP端口须为1024～65535";
        for (int number : {device.native_network, device.native_node, device.native_unit, device.local_network,
                           device.local_node, device.local_unit}) {
            if (Above(number, 255)) return "FINS网络/节点/单元号须为0～255";
        }
        return {};
    case kHmiTransportOpcUa: return ValidateOpcSecurity(device);
    default: return {};
    }
}

}  // namespace

// The transport is checked before anything branches on it, because ValidateNetwork lets a
// transport it has no case for pass.
std::string ValidateDeviceSettings(const HmiDevice& device) {
    if (!IsAcceptanceRecordText(device.field_validation_record)) return "现场写入验收记录须为8～512个可打印字符";
    if (!IsFingerprintHex(device.field_validation_fingerprint)) return "现场写入验收配置指纹无效";
    if (!IsProofHex(device.field_validation_machine_proof)) return "现场写入验收本机凭据无效";
    if (!IsPrintableUpTo128(device.model) || !IsPrintableUpTo128(device.firmware)) {
        return "PLC型号和固件版本须为不超过128个可打印字符";
    }
    if (Above(device.transport, kHmiTransportFinsTcp)) return "通信协议无效";
    if (device.timeout_ms < 1 || device.poll_ms < 1) return "超时和轮询周期必须大于0 ms";
    const bool modbus = device.transport == kHmiTransportModbusTcp || device.transport == kHmiTransportModbusRtu;
    // Station 0 is the Modbus broadcast address, which no device answers.
    if (modbus && (device.station < 1 || device.station > 247)) return "从站号须为1～247（不向广播地址写入）";
    if (device.transport == kHmiTransportModbusRtu) return ValidateSerialLine(device);
    return ValidateNetwork(device);
}

std::string ValidateVendorOptionList(const std::vector<DriverOptionSpec>& specs,
                                     const std::vector<HmiVendorOption>& options) {
    for (auto option = options.begin(); option != options.end(); ++option) {
        if (option->key.empty() || option->key.size() > 80 || option->value.size() > 1024) return "厂商参数键或值无效";
        if (!IsPrintable(option->key) || !IsPrintable(option->value)) return "厂商参数包含不可打印字符";
        // Searches only the options before this one, so the second of two equal keys is the one
        // reported.
        const bool repeated = std::any_of(options.begin(), option,
                                          [&](const HmiVendorOption& earlier) { return earlier.key == option->key; });
        if (repeated) return "厂商参数键重复：" + option->key;
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const DriverOptionSpec& candidate) { return candidate.key == option->key; });
        if (spec == specs.end()) return "当前设备包不支持厂商参数：" + option->key;
        // Choices must match exactly, including case. Text options need no more than the length
        // and character checks above.
        if (spec->type == kDriverOptionChoice) {
            if (std::find(spec->choices.begin(), spec->choices.end(), option->value) == spec->choices.end()) {
                return "厂商选项值无效：" + option->key;
            }
        } else if (spec->type == kDriverOptionInteger) {
            if (!IsIntegerWithin(option->value, spec->min, spec->max)) return "厂商整数参数超出范围：" + option->key;
        }
    }
    return {};
}

std::string ValidateVendorOptions(const HmiDevice& device) {
    const IDeviceDriver* pack = ResolveDeviceDriver(device);
    if (pack == nullptr) return MissingDriverText(device);
    // Needed after a successful lookup, because a pack found by driver_id alone may serve other
    // transports.
    if (!DriverSupportsTransport(*pack, device.transport)) return kDriverTransportMismatchText;
    return ValidateVendorOptionList(pack->Descriptor().options, device.vendor_options);
}

std::string ValidateStringTag(const HmiTag& tag) {
    if (tag.string_registers < 1 || tag.string_registers > 123) return "字符串容量须为1～123个寄存器";
    // Both fields accept only 0 or 1; negative values fail as well.
    if (Above(tag.string_byte_order, 1) || Above(tag.string_encoding, 1)) return "字符串编码或字节序无效";
    return {};
}

}  // namespace hmi
