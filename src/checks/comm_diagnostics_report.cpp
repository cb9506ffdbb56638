/*
 * Turns lane counters and tag records into the text of a diagnostics report, and holds the age and
 * staleness rules that the diagnostics window also applies. The builder reads no clock and no
 * device: the caller passes both the time used for ages and the printed report time. Each row has
 * fifteen cells, so a value that does not apply to a row stays as an empty cell.
 */
#include "checks/comm_diagnostics_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "checks/numbered_name.h"
#include "history/report_file.h"
#include "model/records/enumerations.h"

namespace {

// Prints six decimals, so 1.5 becomes "1.500000"; snprintf cuts a text longer than the buffer
// instead of writing past it.
std::string Fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string FixedWhenPositive(double value) { return value > 0.0 ? Fixed(value) : std::string(); }

}  // namespace

double TagDataAgeMs(const HmiTag& tag, std::int64_t now_ns) {
    if (tag.updated_ns == 0) return -1.0;
    // An update time later than now_ns gives 0, so a negative result keeps its single meaning. A
    // difference of 2,500,000 ns gives 2.5.
    return std::max(0.0, static_cast<double>(now_ns - tag.updated_ns) / 1e6);
}

std::int64_t TagStaleLimitMs(const HmiDevice* device) {
    if (device == nullptr) return 500;
    // A poll_ms of 100 gives 300, which is raised to 500; 400 gives 1200. The 3LL makes the
    // product 64-bit.
    return std::max<std::int64_t>(3LL * std::max(device->poll_ms, 20), 500);
}

std::string BuildCommDiagnosticsReport(const std::vector<hmi::LaneStatus>& lanes, const std::vector<HmiTag>& tags,
                                       std::int64_t now_ns, const std::string& report_time) {
    std::string report(hmi::kReportByteOrderMark);
    hmi::AppendCommDiagnosticsRow(
        report, {"记录类型", "名称/通道", "设备", "变量地址", "质量", "队列", "待确认", "请求数", "失败数", "平均 ms",
                 "最近 ms", "最大 ms", "写入 ms", "数据年龄 ms", "状态/说明"});
    hmi::AppendCommDiagnosticsRow(report, {"报告信息", "VURER 本机通信诊断", "", "", "", "", "", "", "", "", "", "", "",
                                           "", "只读快照；不含主机、账号或密码；不表示设备物理动作已完成"});
    hmi::AppendCommDiagnosticsRow(report,
                                  {"报告时间", report_time, "", "", "", "", "", "", "", "", "", "", "", "", ""});
    for (const hmi::LaneStatus& lane : lanes) {
        hmi::AppendCommDiagnosticsRow(
            report,
            {"通信通道", lane.key, std::to_string(lane.devices), "", "", std::to_string(lane.queued_writes),
             std::to_string(lane.pending_commands), std::to_string(lane.transactions), std::to_string(lane.errors),
             Fixed(lane.mean_ms), Fixed(lane.last_ms), Fixed(lane.max_ms), "", "", ""});
    }
    bool any_tag = false;
    for (const HmiTag& tag : tags) {
        // Tags from other sources get no row and do not hold back the closing "检查结果" row.
        if (tag.source != kHmiSourceDevice) continue;
        any_tag = true;
        const double age = TagDataAgeMs(tag, now_ns);
        hmi::AppendCommDiagnosticsRow(
            report, {"变量", hmi::NumberedName(tag.id, tag.name), std::to_string(tag.device_id), tag.address,
                     tag.valid ? "有效" : "无效", "", "", "", "", "", FixedWhenPositive(tag.read_elapsed_ms), "",
                     FixedWhenPositive(tag.write_elapsed_ms), age < 0.0 ? "" : Fixed(age), tag.status});
    }
    if (lanes.empty() && !any_tag) {
        hmi::AppendCommDiagnosticsRow(report, {"检查结果", "无活动通信通道或PLC变量", "", "", "", "", "", "", "", "",
                                               "", "", "", "", "编辑或离线预览不会创建通信通道"});
    }
    return report;
}
