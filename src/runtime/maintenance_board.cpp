/*
 * Draws the maintenance window from one set of health figures per frame and exports a fresh set on
 * request. DrawMaintenanceBoard shows the totals, the buttons, a table with a row per device and a
 * closing hint picked from the same figures. The export button collects the figures again with
 * full counts and passes them to ExportHealthSnapshot, which leaves its result in the runtime
 * state for the board to show. Other windows are opened through flags in that state or through the
 * host.
 */
#include "runtime/maintenance_board.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <imgui.h>

#include "comm/lane_key.h"
#include "history/report_file.h"
#include "plant_link/plant_link_status_text.h"
#include "runtime/health_snapshot.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "window/separator_text.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"

namespace {

const ImVec4 kGood(0.36f, 0.86f, 0.52f, 1.0f);
const ImVec4 kWarn(1.0f, 0.72f, 0.25f, 1.0f);
const ImVec4 kAlert(1.0f, 0.58f, 0.25f, 1.0f);
const ImVec4 kBad(1.0f, 0.45f, 0.3f, 1.0f);
const ImVec4 kFault(1.0f, 0.48f, 0.3f, 1.0f);
const ImVec4 kIdle(0.6f, 0.64f, 0.68f, 1.0f);

// A function and not a constant because it reads the current style, which needs a live ImGui
// context and can change between frames.
ImVec4 Disabled() { return ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled); }

// The lane of the device's key; lanes come in key order.
const hmi::LaneStatus* LaneOf(const HmiDevice& device, const std::vector<hmi::LaneStatus>& lanes) {
    const std::string key = hmi::LaneKey(device);
    // The binary search relies on the lanes being sorted by key in string order; in an unsorted
    // list an existing lane could be missed.
    const auto found = std::lower_bound(lanes.begin(), lanes.end(), key,
                                        [](const hmi::LaneStatus& lane, const std::string& k) { return lane.key < k; });
    // lower_bound gives the first key not less than the one sought: with lanes "a" and "c", a
    // search for "b" lands on "c", and the equality test turns that into null. The pointer refers
    // into `lanes` and ends with it.
    return found != lanes.end() && found->key == key ? &*found : nullptr;
}

void DeviceRow(const HmiDevice& device, int total, int valid, const std::vector<hmi::LaneStatus>& lanes) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("#%d %s", device.id, ShownForDrawing(device.name).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(device.enabled ? "是" : "否");
    ImGui::TableNextColumn();
    ImGui::Text("%d", total);
    ImGui::TableNextColumn();
    ImGui::Text("%d", valid);
    ImGui::TableNextColumn();
    ImGui::Text("%d", total - valid);
    ImGui::TableNextColumn();
    if (const hmi::LaneStatus* lane = LaneOf(device, lanes))
        ImGui::TextUnformatted(lane->key.c_str());
    else
        TextColoredReadable(Disabled(), "未建立");
    ImGui::TableNextColumn();
    // The order decides the text. A disabled device shows as such even if some tags still hold
    // valid values. For enabled devices, 5 of 5 valid is normal, 3 of 5 is partly valid, 0 of 5 is
    // no valid data, and 0 of 0 means no tag is bound.
    if (!device.enabled)
        TextColoredReadable(kIdle, "已停用");
    else if (valid > 0)
        TextColoredReadable(valid == total ? kGood : kWarn, "%s", valid == total ? "正常" : "部分有效");
    else
        TextColoredReadable(kBad, "%s", total > 0 ? "无有效数据" : "未绑定变量");
}

// The first matching case wins, from the broadest cause to the narrowest. Paused communication
// comes first because it would also explain missing lanes and invalid tags. A non-zero error count
// selects the diagnostic hint even when every tag is valid at the moment.
void Hint(const hmi::RuntimeState& state, const hmi::HealthFigures& f) {
    if (!state.communication_on)
        TextColoredReadable(kWarn, "通信已由运行环境暂停；当前状态不是设备离线结论。");
    else if (f.lanes.empty() && f.plc_tags > 0)
        TextColoredReadable(kWarn,
                            "已有 PLC 变量但尚未建立通信通道。请在运行模式检查设备启用、端口/网络配置与变量绑定。");
    else if (f.plc_tags - f.valid_plc_tags > 0 || f.errors > 0)
        TextColoredReadable(kAlert,
                            "先打开“通信诊断”确认具体变量、地址、数据年龄及错误；不要仅根据本页直接判断物理输出状态。");
    else
        TextColoredReadable(kGood,
                            "当前快照未发现通信或变量质量异常。写入应答和设备物理反馈仍须通过读取变量或现场互锁确认。");
}

}  // namespace

namespace hmi {

void DrawMaintenanceBoard(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    if (!state.show_maintenance_board) return;
    ImGui::SetNextWindowSize(ImVec2(930.0f, 590.0f), ImGuiCond_FirstUseEver);
    // Begin returns false while the window is collapsed or fully clipped, and End is still
    // required then. The window's close button clears the flag passed here, so the next frame
    // returns at the test above.
    if (!ImGui::Begin("运行维护看板", &state.show_maintenance_board)) {
        ImGui::End();
        return;
    }
    // Collected after both early returns, so a closed or collapsed board costs no counting.
    // Without `whole`, the figures may lag slightly, which keeps the frame short.
    const HealthFigures f = CollectHealthFigures(model, state, host);
    ImGui::TextWrapped(
        "只读运行快照：用于现场判断通信、数据质量、报警和视觉连接状态。打开本页不会连接设备、改变轮询、写入 PLC "
        "或修改工程。");
    ImGui::Text("通信：%d 个通道 · %d/%d 个 PLC 变量有效 · 队列 %llu · 待确认 %llu", static_cast<int>(f.lanes.size()),
                f.valid_plc_tags, f.plc_tags, static_cast<unsigned long long>(f.queued),
                static_cast<unsigned long long>(f.pending));
    ImGui::SameLine();
    // Invalid tags and lane errors are separate signs: 10 tags all valid with 2 errors gives 0
    // invalid, yet the text still takes the fault colour.
    const int invalid = f.plc_tags - f.valid_plc_tags;
    TextColoredReadable(invalid > 0 || f.errors > 0 ? kFault : kGood, "异常 %d / 累计失败 %llu", invalid,
                        static_cast<unsigned long long>(f.errors));
    ImGui::TextUnformatted("报警：");
    ImGui::SameLine(0.0f, 0.0f);
    TextColoredReadable(f.active_alarms > 0 ? kAlert : kGood, "活动 %d", f.active_alarms);
    ImGui::SameLine(0.0f, 0.0f);
    TextColoredReadable(Disabled(), " · 待确认写入 %zu", f.pending_writes);
    ImGui::TextUnformatted("视觉：");
    ImGui::SameLine(0.0f, 0.0f);
    if (f.vision_bound) {
        ImGui::Text("已绑定 %s · ", model.bound_vision_project.c_str());
        ImGui::SameLine(0.0f, 0.0f);
        TextColoredReadable(f.vision_receiving ? kGood : kWarn, "%s", f.vision_receiving ? "正在接收数据" : "尚无数据");
    } else {
        TextColoredReadable(Disabled(), "未绑定视觉工程（HMI 可独立运行）");
    }
    // The plant line is left out altogether when the host has no link.
    if (const plant_link::PlantLink* link = host.PlantLink().get()) {
        const plant_link::StatusText text =
            plant_link::DescribeStatus(link->Status(), std::chrono::system_clock::now());
        ImGui::TextUnformatted("厂级发布：");
        ImGui::SameLine(0.0f, 0.0f);
        // A tone other than good or warn falls through to the fault colour.
        const ImVec4 tone = text.tone == plant_link::StatusTone::kGood   ? kGood
                            : text.tone == plant_link::StatusTone::kWarn ? kWarn
                                                                         : kFault;
        TextColoredReadable(tone, "%s", text.board.c_str());
    }
    // The export does not reuse `f`: it counts every tag again and waits for exact lane rows, a
    // cost paid just on the click. Its numbers can therefore differ from those drawn above.
    if (ImGui::SmallButton("导出健康快照 CSV…"))
        ExportHealthSnapshot(model, state, host, CollectHealthFigures(model, state, host, true));
    ImGui::SameLine();
    if (ImGui::SmallButton("通信诊断")) host.OpenCommDiagnostics();
    ImGui::SameLine();
    if (ImGui::SmallButton("报警记录")) state.show_alarm_history = true;
    ImGui::SameLine();
    if (ImGui::SmallButton("动作追踪")) state.show_action_trace = true;
    // Drawn after the export button, so a result set by the click appears in the same frame.
    if (!state.health_export_message.empty()) ImGui::TextWrapped("%s", state.health_export_message.c_str());
    SeparatorText("设备健康");
    constexpr ImGuiTableFlags kTable =
        ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("runtime_maintenance_devices", 7, kTable)) {
        for (const char* header : {"设备", "启用", "PLC变量", "有效", "无效", "通道", "状态"})
            ImGui::TableSetupColumn(header);
        ImGui::TableHeadersRow();
        if (model.devices.empty()) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            TextColoredReadable(Disabled(), "工程未配置通信设备");
            // Jumps to the last of the seven columns, leaving the ones between empty.
            ImGui::TableSetColumnIndex(6);
            TextColoredReadable(Disabled(), "HMI 可作为独立界面运行");
        }
        // The clipper submits just the rows in view, so a long device list stays cheap. It assumes
        // rows of equal height, so DeviceRow has to keep each row to one line. With no devices it
        // yields no rows, and the placeholder stands alone.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(model.devices.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // One index serves the device list and both count vectors, which matches because
                // the figures were collected from this model in this frame.
                const auto row = static_cast<std::size_t>(i);
                DeviceRow(model.devices[row], f.device_plc_tags[row], f.device_valid_plc_tags[row], f.lanes);
            }
        ImGui::EndTable();
    }
    SeparatorText("维护提示");
    Hint(state, f);
    ImGui::End();
}

void ExportHealthSnapshot(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                          const HealthFigures& figures) {
    // One time is used for both the file name and the date in the report, so the two agree even if
    // midnight passes while the operator chooses a file.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[96];
    // Zero-padded parts, largest first, make the names sort by time. A tm_mon of 2 gives 03.
    std::snprintf(name, sizeof name, "HMI-运行健康快照-%04u%02u%02u-%02u%02u%02u.csv", unsigned(local.tm_year + 1900),
                  unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                  unsigned(local.tm_sec));
    const std::filesystem::path target = host.ChooseReportFile("运行健康快照CSV", name);
    // With no file chosen nothing is written, and the message of an earlier export stays on the
    // board.
    if (target.empty()) return;
    // Building the text throws when it passes its size limit; caught here, that becomes a message
    // on the board and does not break the frame.
    try {
        std::string error;
        // The condition runs first, so `error` is already filled when the failure branch reads it.
        state.health_export_message = WriteNewReportFile(target, BuildHealthSnapshot(model, figures, local), error)
                                          ? "运行健康快照已导出；未连接、轮询或修改设备。"
                                          : error;
    } catch (const std::exception& e) {
        state.health_export_message = e.what();
    }
}

}  // namespace hmi
