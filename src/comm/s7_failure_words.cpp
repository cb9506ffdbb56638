/*
 * Turns an S7 result code into a sentence for the operator, followed by the client's own wording
 * in full-width brackets. A code carries separate bit fields for the client, the socket and the
 * ISO transport; masks pick out one field, and that field alone chooses the sentence. Code 0 gives
 * an empty string, so an empty text can stand for success.
 */
#include "comm/s7_failure_words.h"

#include <cerrno>
#include <string_view>

#include "s7/s7_error.h"

namespace hmi {
namespace {

const char* ClientMeaning(int part) {
    switch (part) {
    case s7::kInvalidParams: return "S7通信参数无效";
    case s7::kInvalidCpuAnswer: return "PLC的应答格式无效";
    case s7::kJobTimeout: return "PLC应答超时";
    case s7::kFunctionRefused: return "CPU拒绝了该请求";
    case s7::kPduNegotiation: return "与PLC协商报文长度失败";
    case s7::kNotConnected: return "未连接PLC";
    case s7::kAddressOutOfRange: return "地址超出PLC数据区范围，请检查变量地址";
    case s7::kInvalidTransportSize: return "数据类型与PLC数据区不符";
    case s7::kDataSizeMismatch: return "数据长度与PLC数据区不符";
    case s7::kItemNotAvailable: return "PLC中不存在该数据块或区域，请检查变量地址";
    case s7::kFunctionNotAvailable: return "CPU不支持该功能";
    default: return "S7通信失败";
    }
}

const char* TcpMeaning(int error_number) {
    switch (error_number) {
    case ECONNREFUSED: return "连接被拒绝（PLC未运行、端口未开放或地址错误）";
    case ETIMEDOUT: return "连接超时（PLC无响应）";
    case ECONNRESET: return "连接被PLC重置";
    case EPIPE: return "连接已断开";
    case EHOSTUNREACH:
    case ENETUNREACH: return "网络不可达（检查网络和IP地址）";
    default: return "网络通信出错";
    }
}

// The most telling part first: the client's, then the socket's, then the ISO transport's.
const char* Meaning(int code) {
    if (const int client = code & s7::kClientErrorMask) return ClientMeaning(client);
    if (const int tcp = code & s7::kTcpErrorMask) return TcpMeaning(tcp);
    // Reached only when the client and socket fields are both zero; any ISO part other than a
    // failed connect counts as an invalid message.
    if ((code & s7::kIsoErrorMask) == s7::kIsoConnect) return "S7连接建立失败（PLC拒绝ISO连接，检查机架/槽位）";
    return "PLC发来无效的报文";
}

}  // namespace

std::string S7ClientText(int code) {
    if (code == 0) return {};
    const std::string library = s7::ErrorText(code);
    // The view points into `library`, which must outlive it. Dropping the leading spaces leaves
    // exactly one space after "S7".
    std::string_view text = library;
    while (text.starts_with(' ')) text.remove_prefix(1);
    return "S7 " + std::string(text);
}

std::string S7FailureWords(int code) {
    if (code == 0) return {};
    return std::string(Meaning(code)) + "（" + S7ClientText(code) + "）";
}

}  // namespace hmi
