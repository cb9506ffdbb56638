/*
 * Turns a device record and its pack's descriptor into report texts, then builds two row-based
 * reports from them. DescribeDeviceForReport gathers the texts for one device; both builders call
 * it, and so does the report window for its table, so screen and export use the same wording apart
 * from the scope shown for a missing pack. The texts come from the project's records and the
 * descriptor, not from the device itself. A device whose pack cannot be resolved still gets its
 * rows, with texts that say so.
 */
#include "checks/device_report.h"

#include <array>

#include "checks/numbered_name.h"
#include "history/report_file.h"

namespace {

constexpr const char* kPackMissing = "缺少设备包";

// Each device gets one checklist row per item, so two devices yield twelve rows below the header
// and the note.
constexpr std::array<const char*, 6> kCheckItems = {
    "核对 PLC 型号/固件/站号或网络目标",  "只读地址、数据类型、字节序与倍率核对", "受控单次写入与物理反馈核对",
    "通信超时、断线、重连与数据质量核对", "失联安全、互锁与输出关闭行为核对",     "负载/节拍与异常恢复记录",
};

}  // namespace

const char* DeviceTransportName(int transport) {
    static constexpr std::array<const char*, 6> kNames = {"Modbus TCP", "Modbus RTU", "OPC UA",
                                                          "S7 TCP",     "MC 3E TCP",  "FINS TCP"};
    // The transport number is the index, so the order of the names matters: 0 gives Modbus TCP and
    // 5 gives FINS TCP. The range test precedes the cast because a negative number would become a
    // huge index.
    return transport >= 0 && transport < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(transport)]
                                                                         : "未知";
}

namespace hmi {

// Walks the options in the order the pack declares them, so a value stored on the device under an
// undeclared key is left out. If a key is stored twice, the first entry wins.
std::string DriverOptionSummary(const HmiDevice& device, const IDeviceDriver* pack) {
    if (pack == nullptr) return "无法读取（缺少设备包）";
    const std::vector<DriverOptionSpec>& options = pack->Descriptor().options;
    if (options.empty()) return "此设备包没有额外参数";
    std::string summary;
    for (const DriverOptionSpec& option : options) {
        std::string value = option.default_value;
        for (const HmiVendorOption& set : device.vendor_options) {
            if (set.key == option.key) {
                value = set.value;
                break;
            }
        }
        // Masking happens before the value is appended, so a hidden value does not enter the
        // summary, which is also exported. A non-empty default counts as set too.
        if (option.hidden) value = value.empty() ? "未设置" : "已设置";
        if (!summary.empty()) summary += " · ";
        summary += option.label + "=" + value;
    }
    return summary;
}

}  // namespace hmi

DeviceReportTexts DescribeDeviceForReport(const HmiDevice& device) {
    DeviceReportTexts texts;
    texts.device = hmi::NumberedName(device.id, device.name);
    texts.transport = DeviceTransportName(device.transport);
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    if (pack == nullptr) {
        texts.pack_name = kPackMissing;
        texts.declared_verification = "未验证";
        texts.write_acceptance = "无法判断（缺少设备包）";
        texts.panel_scope = "选择与通信方式匹配的设备包";
        texts.report_scope = "请安装或选择兼容设备包";
        return texts;
    }
    const hmi::DriverDescriptor& descriptor = pack->Descriptor();
    texts.pack_name = descriptor.name;
    texts.declared_verification = hmi::DriverVerificationText(descriptor.verification);
    // The pack's own field-verified declaration takes precedence; the project's acceptance record
    // is consulted only when the pack does not declare it.
    if (descriptor.verification == hmi::kDriverFieldVerified)
        texts.write_acceptance = "设备包声明已现场验证";
    else
        texts.write_acceptance = device.IsFieldWriteApproved() ? "本工程已记录验收" : "未完整记录（可写PLC会被拦截）";
    texts.panel_scope = descriptor.verification_scope;
    texts.report_scope = descriptor.verification_scope;
    return texts;
}

std::string BuildVerificationReport(const std::vector<HmiDevice>& devices, const std::string& export_time) {
    std::string report(hmi::kReportByteOrderMark);
    hmi::AppendVerificationReportRow(report, {"设备", "启用", "设备包", "PLC型号", "固件版本", "通信方式", "验证状态",
                                              "本工程写入验收", "验证范围/现场待核对"});
    // The rows for report type and export time fill the same nine columns as the header, using
    // blanks, so the columns stay aligned.
    hmi::AppendVerificationReportRow(report, {"", "", "", "", "", "", "报告类型", "验收记录状态；不导出验收备注",
                                              "VURER 设备包声明；非现场认证；不含主机、地址、账号或密码"});
    hmi::AppendVerificationReportRow(report, {"", "", "", "", "", "", "导出时间", "", export_time});
    for (const HmiDevice& device : devices) {
        const DeviceReportTexts texts = DescribeDeviceForReport(device);
        hmi::AppendVerificationReportRow(
            report, {texts.device, device.enabled ? "是" : "否", texts.pack_name, device.model, device.firmware,
                     texts.transport, texts.declared_verification, texts.write_acceptance,
                     texts.report_scope + "；设备包参数：" +
                         hmi::DriverOptionSummary(device, hmi::ResolveDeviceDriver(device))});
    }
    if (devices.empty())
        hmi::AppendVerificationReportRow(report, {"无设备", "", "", "", "", "", "", "", "工程未配置通信设备"});
    return report;
}

std::string BuildAcceptanceChecklist(const std::vector<HmiDevice>& devices) {
    std::string report(hmi::kReportByteOrderMark);
    hmi::AppendAcceptanceChecklistRow(
        report, {"设备", "设备包", "PLC型号", "固件版本", "验收项目", "结果（人工填写）", "证据/日期/人员", "备注"});
    hmi::AppendAcceptanceChecklistRow(report, {"说明", "", "", "", "本清单仅供现场人工核对", "未执行", "",
                                               "不会连接、读取、写入设备；填写后仍须由工程师复核工程内验收记录"});
    for (const HmiDevice& device : devices) {
        const DeviceReportTexts texts = DescribeDeviceForReport(device);
        for (const char* item : kCheckItems) {
            hmi::AppendAcceptanceChecklistRow(
                report, {texts.device, texts.pack_name, device.model, device.firmware, item, "未执行", "", ""});
        }
    }
    if (devices.empty())
        hmi::AppendAcceptanceChecklistRow(report, {"无设备", "", "", "", "请先在工程中配置通信设备", "未执行", "", ""});
    return report;
}
