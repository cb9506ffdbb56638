/*
 * Picks one Chinese reason for a driver's error text by searching it for known phrases; the first
 * match wins, so the order of the checks is part of the result. Texts that carry a number come
 * first: a Modbus exception code, then a system error number. Phrases follow, and the IoFailure
 * value decides between a connection that timed out and an answer that came late. What matches
 * nothing falls through to the empty, already translated and prefixed cases at the end.
 */
#include "runtime/write_failure_text.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace hmi {
namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A system error number as the sockets report it.
const char* SystemErrorReason(int code) {
    switch (code) {
    case ECONNREFUSED: return "连接被拒绝（PLC 未运行、端口未开放或地址错误）";
    case ETIMEDOUT: return "连接超时（PLC 无响应）";
    case ECONNRESET: return "连接被 PLC 重置";
    case EPIPE: return "连接已断开";
    case EHOSTUNREACH: return "主机不可达（检查网络和 IP 地址）";
    case ENETUNREACH: return "网络不可达（检查网络和 IP 地址）";
    default: return nullptr;
    }
}

const char* ExceptionMeaning(long code) {
    switch (code) {
    case 1: return "非法功能码";
    case 2: return "非法数据地址";
    case 3: return "非法数据值";
    case 4: return "从站设备故障";
    case 5: return "已确认，正在处理";
    case 6: return "从站设备忙";
    case 8: return "存储奇偶校验错误";
    case 10: return "网关路径不可用";
    case 11: return "网关目标设备无响应";
    default: return "未定义的异常";
    }
}

// The cast matters where char is signed: a UTF-8 byte such as 0xE8 would be negative there and
// never reach 0x80.
bool HasNonAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

std::string WriteFailureReason(const std::string& error, IoFailure failure) {
    constexpr std::string_view kException = "Modbus-exception with code 0x";
    if (const std::size_t at = error.find(kException); at != std::string::npos) {
        // The phrase ends in "0x", so parsing starts at the digits and stops at the first non-hex
        // character: "0x0B" gives 11, printed in decimal.
        const long code = std::strtol(error.c_str() + at + kException.size(), nullptr, 16);
        return "PLC 返回异常码 " + std::to_string(code) + "（" + ExceptionMeaning(code) + "）";
    }
    if (Has(error, "Modbus-exception")) return "PLC 返回异常应答但缺少异常码";
    constexpr std::string_view kErrorCode = "Error code: ";
    if (const std::size_t at = error.find(kErrorCode); at != std::string::npos) {
        const int code = std::atoi(error.c_str() + at + kErrorCode.size());
        // A time-out with the link up is a late answer; only kLinkDown keeps the connection
        // wording of SystemErrorReason.
        if (code == ETIMEDOUT && failure != IoFailure::kLinkDown) return "PLC 应答超时";
        // A number without an entry gives nullptr, and the phrase checks below still get their
        // turn.
        if (const char* reason = SystemErrorReason(code)) return reason;
    }
    if (Has(error, "Connection refused") || Has(error, "BadConnectionRejected")) return SystemErrorReason(ECONNREFUSED);
    if (Has(error, "Remote connection closed")) return "连接被 PLC 关闭";
    if (Has(error, "BadSession")) return "OPC UA 服务器已不认此会话（会话超时或被关闭），下次通信重新建立会话";
    if (Has(error, "SecureChannel")) return "OPC UA 安全通道已失效，下次通信重新建立连接";
    if (Has(error, "BadServerHalted") || Has(error, "BadShutdown")) return "OPC UA 服务器已停止或正在关闭";
    const bool timed_out = Has(error, "Timeout") || Has(error, "timed out");
    // Must precede the ISO check: "ISO : Connection error TCP : Connection timed out" with
    // kLinkDown is a time-out, not a rack or slot problem.
    if (timed_out && (failure == IoFailure::kLinkDown || Has(error, "connecting"))) return SystemErrorReason(ETIMEDOUT);
    if (Has(error, "ISO : Connection error")) return "S7 连接建立失败（PLC 拒绝 ISO 连接，检查机架/槽位）";
    if (timed_out) return "PLC 应答超时";
    if (Has(error, "Wrong CRC") || Has(error, "Wrong LRC")) return "应答校验错误（检查接线、干扰和串口参数）";
    if (error.empty()) return "原因未知";
    if (HasNonAscii(error)) return error;
    return "通信失败：" + error;
}

}  // namespace hmi
