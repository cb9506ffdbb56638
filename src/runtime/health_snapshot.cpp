/*
 * Gathers one set of figures about lanes, PLC tags, alarms, writes and vision, and turns such a
 * set into CSV text. CollectHealthFigures reads the engine, the tag index, the model and the
 * runtime state; BuildHealthSnapshot works from the collected figures and the model's device list,
 * so the same figures can be drawn or exported. Rows go through AppendHealthRow, which quotes the
 * fields and enforces the size limit.
 */
#include "runtime/health_snapshot.h"

#include <cstdio>
#include <stdexcept>

#include "comm/io_engine.h"
#include "history/report_file.h"
#include "runtime/plc_tags_by_device.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {
namespace {

constexpr std::size_t kMaxSnapshotBytes = 4u * 1024u * 1024u;

std::string N(std::uint64_t count) { return std::to_string(count); }

// "%f" gives six decimals, so 1.5 becomes 1.500000; snprintf cuts a longer number to the buffer
// instead of overrunning it.
std::string Ms(double ms) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", ms);
    return text;
}

}  // namespace

HealthFigures CollectHealthFigures(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool whole) {
    HealthFigures f;
    // Without an engine the lanes stay empty and the three sums below stay 0.
    if (IoEngine* engine = host.Engine()) f.lanes = whole ? engine->LaneStatuses() : engine->RecentLaneStatuses();
    PlcTagIndex& index = PlcTagsByDevice(model, state);
    // The count must run before valid() and valid_by_device() are read, or they would give the
    // figures of an earlier count.
    index.CountValid(model.tags, whole);
    f.plc_tags = static_cast<int>(index.plc_tags().size());
    f.valid_plc_tags = index.valid();
    f.device_plc_tags.resize(model.devices.size());
    for (std::size_t device = 0; device < model.devices.size(); ++device)
        f.device_plc_tags[device] = static_cast<int>(index.TagsOfDevice(device).size());
    f.device_valid_plc_tags = index.valid_by_device();
    for (const LaneStatus& lane : f.lanes) {
        f.queued += lane.queued_writes;
        f.pending += lane.pending_commands;
        f.errors += lane.errors;
    }
    // A disabled rule is left out even if its active flag is still set.
    for (const HmiAlarmRule& rule : model.alarms) f.active_alarms += rule.enabled && rule.active ? 1 : 0;
    f.pending_writes = state.pending_writes.size();
    f.vision_bound = !model.bound_vision_project.empty();
    f.vision_receiving = host.VisionReceiving();
    return f;
}

// The views may point into temporaries of the caller's expression, such as the N(...) strings
// below, so they must be used up here and not kept. A list of fewer than six leaves the remaining
// fields empty.
void AppendHealthRow(std::string& out, const std::string_view (&fields)[6]) {
    for (int i = 0; i < 6; ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
    // Checked after the row is added, so the text can pass the limit by one row before the throw
    // discards the whole snapshot.
    if (out.size() > kMaxSnapshotBytes) throw std::runtime_error("运行健康快照超过4 MiB");
}

std::string BuildHealthSnapshot(const HmiProjectModel& model, const HealthFigures& f, const std::tm& local) {
    std::string out = "\xEF\xBB\xBF";
    AppendHealthRow(out, {"记录类型", "名称", "状态/数量1", "状态/数量2", "状态/数量3", "说明"});
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written as 3. Month and day
    // are not padded with zeros.
    const std::string date = std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
                             std::to_string(local.tm_mday);
    AppendHealthRow(out, {"报告", "VURER 运行健康快照", date, "", "",
                          "只读本机快照；不含主机、端口、账号、密码或变量地址；不表示设备物理动作完成"});
    AppendHealthRow(out, {"总览", "通信", N(f.lanes.size()) + " 通道",
                          N(static_cast<std::uint64_t>(f.valid_plc_tags)) + "/" +
                              N(static_cast<std::uint64_t>(f.plc_tags)) + " 变量有效",
                          N(f.errors) + " 累计失败", "队列=" + N(f.queued) + "；待确认=" + N(f.pending)});
    AppendHealthRow(out, {"总览", "报警", N(static_cast<std::uint64_t>(f.active_alarms)) + " 活动",
                          N(f.pending_writes) + " 待确认写入", "", "报警和写入应答不是物理反馈"});
    AppendHealthRow(out, {"视觉", "工程", f.vision_bound ? "已绑定" : "未绑定",
                          f.vision_receiving ? "已接收数据" : "未接收数据", "", "仅代表HMI链接快照"});
    for (const LaneStatus& lane : f.lanes)
        AppendHealthRow(
            out, {"通信通道", lane.key, N(lane.devices) + " 设备",
                  N(lane.queued_writes) + " 队列 / " + N(lane.pending_commands) + " 待确认", N(lane.errors) + " 失败",
                  "平均=" + Ms(lane.mean_ms) + "ms；最近=" + Ms(lane.last_ms) + "ms；最大=" + Ms(lane.max_ms) + "ms"});
    // The count vectors are read by position, so the figures must come from this same device list,
    // unchanged in order and length.
    for (std::size_t position = 0; position < model.devices.size(); ++position) {
        const HmiDevice& device = model.devices[position];
        const int total = f.device_plc_tags[position];
        const int valid = f.device_valid_plc_tags[position];
        std::string name = "#";
        name += std::to_string(device.id);
        name += ' ';
        name += device.name;
        AppendHealthRow(out, {"设备", name, device.enabled ? "已启用" : "已停用",
                              std::to_string(valid) + "/" + std::to_string(total) + " 变量有效", device.model,
                              "此表不包含通信终点或设备地址"});
    }
    return out;
}

}  // namespace hmi
