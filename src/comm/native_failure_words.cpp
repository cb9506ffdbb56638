/*
 * Turns FINS and MC failure codes into operator text: protocol name, a meaning with advice, and
 * the code in hexadecimal. FINS codes below 0x8000 are read as end codes from the PLC and the rest
 * as library errors, each with its own table and label.
 */
#include "comm/native_failure_words.h"

#include <cstdio>

namespace hmi {
namespace {

// Pads to four digits, so 5 prints as 0x0005. The buffer fits the short labels used here; snprintf
// would cut a longer one.
std::string Bracketed(const char* what, int code) {
    char text[48];
    std::snprintf(text, sizeof text, "（%s 0x%04X）", what, static_cast<unsigned>(code));
    return text;
}

// By the main response code (MRES without its relay bit).
const char* FinsEndCodeMeaning(int code) {
    // Exact codes come before the groups, or 0x0205 would get the general text for 0x02. The high
    // byte picks the group: 0x1103 falls under 0x11.
    if (code == 0x0001) return "PLC取消了该服务";
    if (code == 0x0205) return "目标PLC未在时限内应答，请检查目标PLC是否上电、在线及其网络号/节点号";
    switch (code >> 8) {
    case 0x01: return "本地节点无法发出命令（不在网络中或网络忙），请检查本机FINS网络设置";
    case 0x02: return "目标节点出错（不在网络中、忙或超时），请检查目标PLC与网络号/节点号";
    case 0x03: return "PLC通信控制器出错，请检查PLC的通信单元";
    case 0x04: return "PLC不支持该命令，请检查PLC型号设置";
    case 0x05: return "找不到到目标PLC的路由，请检查网络号/节点号与路由表";
    case 0x10: return "命令格式错误";
    case 0x11: return "命令参数错误，请检查变量地址与数量";
    case 0x20: return "数据不可读（区域不存在或受保护），请检查变量地址";
    case 0x21: return "数据不可写（写保护或只读区域），请检查PLC写保护设置";
    case 0x22: return "PLC当前模式下不能执行，请检查PLC运行模式";
    case 0x23: return "目标单元不存在，请检查单元号";
    case 0x24: return "PLC无法切换运行/停止";
    case 0x25: return "目标单元故障，请检查PLC";
    case 0x26: return "PLC未就绪或无权执行该命令";
    case 0x30: return "无访问权限（正被其他设备占用）";
    case 0x40: return "PLC中止了该服务";
    default: return "PLC拒绝了该命令";
    }
}

const char* FinsLibraryMeaning(int code) {
    if (code == 0x8002) return "未连接PLC";
    if (code == 0x8007) return "PLC未应答该命令，请检查网络与PLC是否在线";
    if (code >= 0x8101 && code <= 0x8302) return "变量地址或区域无效，请检查变量地址";
    if (code >= 0x8701 && code <= 0x870C) return "命令或应答报文不完整，请检查网络与PLC是否在线";
    if (code >= 0x8900 && code < 0x8A00) return "PLC答复的FINS/TCP报头出错，请检查PLC的FINS/TCP设置";
    if (code >= 0x8A00) return "网络通信出错，请检查网络与PLC是否在线";
    // Also reached by codes in the gaps between the ranges, such as 0x8303.
    return "通信失败，请检查网络与PLC";
}

const char* McEndCodeMeaning(int end_code) {
    // Narrow cases must stay ahead of the wide ranges below: 0x4A00 also lies within 0x4000 to
    // 0x4FFF, and 0xC05E within 0xC000 to 0xCFFF.
    if (end_code >= 0x4A00 && end_code <= 0x4A0F) return "CPU找不到到目标站的路由，请检查网络号/站号";
    if (end_code == 0xC05E) return "以太网模块在监视时间内未收到CPU的应答，请检查目标CPU是否运行";
    if (end_code == 0xCF70 || end_code == 0xCF71) return "网络路径或中继/目标站未应答，请检查网络号/站号与路由";
    if (end_code >= 0xD000) return "网络模块向其他站传送失败，请检查网络与目标站";
    if (end_code >= 0x4000 && end_code <= 0x4FFF)
        return "CPU拒绝了该请求（软元件、范围或状态不符），请检查变量地址与CPU状态";
    if (end_code >= 0xC000 && end_code <= 0xCFFF) return "以太网模块拒绝了该请求，请检查模块的MC协议设置";
    return "PLC拒绝了该请求，请检查变量地址与PLC设置";
}

}  // namespace

std::string FinsFailureWords(int code) {
    if (code < 0x8000) return std::string("FINS：") + FinsEndCodeMeaning(code) + Bracketed("结束码", code);
    return std::string("FINS：") + FinsLibraryMeaning(code) + Bracketed("库错误码", code);
}

// Expects a failure: 0 would also be worded as a refusal.
std::string McEndCodeWords(int end_code) {
    return std::string("MC：") + McEndCodeMeaning(end_code) + Bracketed("结束码", end_code);
}

}  // namespace hmi
