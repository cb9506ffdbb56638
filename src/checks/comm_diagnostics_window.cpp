/*
 * Draws the communication diagnostics window and exports the same kind of data as a CSV report.
 * Each frame runs top to bottom: the read test, the chosen device's state, the export button, the
 * lane table and the tag table. The read test comes first because it can change the chosen device,
 * which the state lines below it then use. The tables fetch their figures anew in each frame; what
 * persists between frames, such as the test choice and the last export status, lives in
 * CheckWindowsState.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "checks/check_windows.h"
#include "checks/comm_diagnostics_report.h"
#include "checks/plc_read_test_choice.h"
#include "checks/plc_read_test_run.h"
#include "checks/report_export.h"
#include "comm/device_packs.h"
#include "comm/steady_time.h"
#include "runtime/plc_tag_index.h"
#include "window/literal_label.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {

namespace {

constexpr ImGuiTableFlags kDiagnosticsTableFlags =
    ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
const ImVec4 kAmber(1.0f, 0.72f, 0.25f, 1.0f);
const ImVec4 kGreen(0.35f, 0.85f, 0.5f, 1.0f);
const ImVec4 kRed(1.0f, 0.45f, 0.3f, 1.0f);
const ImVec4 kGrey(0.65f, 0.72f, 0.76f, 1.0f);
const ImVec4 kLockedOrange(1.0f, 0.58f, 0.25f, 1.0f);

// Linear search that returns a pointer into the vector itself, so the result must not be kept once
// the project's devices can change. An unknown id gives null.
const HmiDevice* FindById(const std::vector<HmiDevice>& devices, int id) {
    for (const HmiDevice& device : devices) {
        if (device.id == id) return &device;
    }
    return nullptr;
}

const HmiTag* FindById(const std::vector<HmiTag>& tags, int id) {
    for (const HmiTag& tag : tags) {
        if (tag.id == id) return &tag;
    }
    return nullptr;
}

// Tells whether writes to the device are released. A device without a writable tag gets the
// neutral line before any driver is looked up.
void DrawWriteState(const HmiDevice& device, bool writable) {
    if (!writable) {
        ImGui::TextDisabled("写入状态：此设备没有可写 PLC 变量。 ");
        return;
    }
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    // Either a field-verified pack or the device's own approval is enough. Without a resolved pack
    // the state stays locked, whatever approval the device has.
    if (pack != nullptr &&
        (pack->Descriptor().verification == hmi::kDriverFieldVerified || device.IsFieldWriteApproved()))
        TextColoredReadable(kGreen, "写入状态：已通过本工程写入检查；写入仍需操作员确认。");
    else
        TextColoredReadable(
            kLockedOrange,
            "写入状态：已锁定。请在设备管理填写 PLC 型号、固件和现场验收记录并重新确认；只读测试不受影响。");
}

// Draws the device and tag choosers, the start button and the last result. The two lookups depend
// on the ids in the test state, so the sync has to come before them.
void DrawReadTest(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    HmiPlcReadTest& test = state.plc_read_test;
    ImGui::TextUnformatted("PLC 读取测试");
    ImGui::Separator();
    WrappedText(
        "选择当前工程的设备与读取变量。运行中沿用现有通信；未运行时独立打开所选设备，只读一次后释放连接。"
        "两种方式均不会发送写入命令。");
    SyncPlcReadTestChoice(project, state, host);
    const HmiDevice* device = FindById(project.devices, test.device_id);
    ImGui::SetNextItemWidth(190.0f);
    if (LiteralBeginCombo("设备##plc_test", device != nullptr ? device->name : "没有已启用设备")) {
        for (const HmiDevice& entry : project.devices) {
            if (!entry.enabled) continue;
            // Clicking the entry that is already chosen changes nothing, hence the second
            // comparison.
            if (LiteralSelectable({entry.name, entry.id}, entry.id == test.device_id) && entry.id != test.device_id) {
                ChoosePlcReadTestDevice(state, host, entry.id);
                // The tag lookup and tag list below run in this same frame and filter by
                // test.device_id, so the choice is synced again right after the device changes.
                SyncPlcReadTestChoice(project, state, host);
            }
        }
        ImGui::EndCombo();
    }
    const HmiTag* tag = FindById(project.tags, test.tag_id);
    const std::string tag_preview = tag != nullptr ? tag->name + " · " + tag->address : "没有已配置读取变量";
    ImGui::SameLine();
    ImGui::SetNextItemWidth(225.0f);
    if (LiteralBeginCombo("读取地址##plc_test", tag_preview)) {
        for (const HmiTag& entry : project.tags) {
            // Only device-sourced tags of the chosen device are offered; a tag of another device
            // could not be read over the chosen connection.
            if (entry.source != kHmiSourceDevice || entry.device_id != test.device_id) continue;
            if (LiteralSelectable({entry.name + " · " + entry.address, entry.id}, entry.id == test.tag_id) &&
                entry.id != test.tag_id)
                ChoosePlcReadTestTag(state, host, entry.id);
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // The flag is read once here and EndDisabled runs unconditionally, so the pair stays balanced
    // even if starting the test changes test.active in between.
    ImGui::BeginDisabled(test.active);
    if (ImGui::Button("测试读取##plc_test")) StartPlcReadTest(state, host);
    ImGui::EndDisabled();
    // While a test is active the text is amber whatever last_ok holds; green or red applies only
    // afterwards. The "%s" keeps percent signs in the result from being read as a format.
    if (!test.result.empty())
        TextColoredReadable(test.active ? kAmber : (test.last_ok ? kGreen : kRed), "%s", test.result.c_str());
}

// The chosen device's production state and whether its PLC writes are released.
void DrawChosenDeviceState(const HmiProjectModel& project, const CheckWindowsState& state, bool has_writable_tag) {
    const HmiDevice* device = FindById(project.devices, state.plc_read_test.device_id);
    if (device == nullptr) return;
    ImGui::Text("正式运行设备状态：%s", ShownForDrawing(device->status_text).c_str());
    DrawWriteState(*device, has_writable_tag);
}

// Draws a line of totals and, when there are lanes, a table with one row for each. The totals need
// their own loop over all lanes, because the clipped table loop visits only the rows in view.
void DrawLanes(const std::vector<hmi::LaneStatus>& lanes) {
    if (lanes.empty()) ImGui::TextDisabled("没有正在运行的通信通道。编辑和离线预览不连接设备。");
    std::size_t queued = 0;
    std::size_t pending = 0;
    unsigned long long errors = 0;
    for (const hmi::LaneStatus& lane : lanes) {
        queued += lane.queued_writes;
        pending += lane.pending_commands;
        errors += lane.errors;
    }
    ImGui::TextDisabled("通道 %d · 队列 %zu · 等待应答 %zu · 累计失败 %llu", static_cast<int>(lanes.size()), queued,
                        pending, errors);
    // The empty test stands first so that no table is begun for zero lanes. When BeginTable
    // returns false, EndTable must not be called, so leaving here is correct.
    if (lanes.empty() || !ImGui::BeginTable("buses", 9, kDiagnosticsTableFlags)) return;
    for (const char* name : {"通道", "设备", "队列", "待确认", "请求", "失败", "平均 ms", "最近 ms", "最大 ms"})
        ImGui::TableSetupColumn(name);
    ImGui::TableHeadersRow();
    // The clipper hands out only the visible range of rows, which keeps a long list cheap. It
    // works from a uniform row height, so each row here is a single line of text.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lanes.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const hmi::LaneStatus& lane = lanes[static_cast<std::size_t>(row)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(lane.key.c_str());
            // A braced list in a range-for needs one common element type, so these four counters
            // must share a type. The cast below matches %llu on platforms where std::uint64_t is a
            // different type.
            for (const std::uint64_t count :
                 {lane.devices, lane.queued_writes, lane.pending_commands, lane.transactions}) {
                ImGui::TableNextColumn();
                ImGui::Text("%llu", static_cast<unsigned long long>(count));
            }
            ImGui::TableNextColumn();
            TextColoredReadable(lane.errors > 0 ? kRed : kGrey, "%llu", static_cast<unsigned long long>(lane.errors));
            for (const double ms : {lane.mean_ms, lane.last_ms, lane.max_ms}) {
                ImGui::TableNextColumn();
                ImGui::Text("%.2f", ms);
            }
        }
    }
    ImGui::EndTable();
}

// Zero or less is shown as "--", matching the empty cell that the CSV report writes for tag
// response and write times.
void DrawMilliseconds(double ms) {
    if (ms > 0.0)
        ImGui::Text("%.2f", ms);
    else
        ImGui::TextUnformatted("--");
}

// Fills one row of the tag table; the order of the cells must follow the seven column names set up
// in DrawTags.
void DrawTagRow(CheckWindowsHost& host, const HmiTag& tag, std::int64_t now_ns) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("#%d %s", tag.id, ShownForDrawing(tag.name).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ShownForDrawing(tag.address).c_str());
    ImGui::TableNextColumn();
    const double age = TagDataAgeMs(tag, now_ns);
    // Validity is tested first, so an invalid tag is never called stale. With a poll_ms of 300 the
    // limit is 900, and a valid tag aged 950 ms turns amber. The negative age of a tag without a
    // reply can never exceed the limit.
    if (!tag.valid)
        TextColoredReadable(kRed, "无效");
    else if (age > static_cast<double>(TagStaleLimitMs(host.FindDevice(tag.device_id))))
        TextColoredReadable(kAmber, "陈旧");
    else
        TextColoredReadable(kGreen, "有效");
    ImGui::TableNextColumn();
    DrawMilliseconds(tag.read_elapsed_ms);
    ImGui::TableNextColumn();
    DrawMilliseconds(tag.write_elapsed_ms);
    ImGui::TableNextColumn();
    // An age of 999 prints as "999 ms" and 1500 as "1.50 s".
    if (age < 0.0)
        ImGui::TextUnformatted("--");
    else if (age < 1000.0)
        ImGui::Text("%.0f ms", age);
    else
        ImGui::Text("%.2f s", age / 1000.0);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tag.status.empty() ? "读取正常" : tag.status.c_str());
}

// The numbers in plc_tags are positions in project.tags, not tag ids, so the index must have been
// built for the tag list as it stands now.
void DrawTags(const HmiProjectModel& project, CheckWindowsHost& host, const std::vector<std::size_t>& plc_tags,
              std::int64_t now_ns) {
    ImGui::Separator();
    ImGui::TextUnformatted("变量状态 / 写入结果");
    ImGui::TextDisabled("数据年龄从最后一次读/写应答开始计算；写入应答不表示设备物理动作已完成。");
    // Dear ImGui wants EndChild even when BeginChild returns false, unlike the table calls, which
    // are ended only after a successful begin.
    if (!ImGui::BeginChild("tag_diagnostics")) {
        ImGui::EndChild();
        return;
    }
    if (ImGui::BeginTable("tag_diagnostics_table", 7, kDiagnosticsTableFlags | ImGuiTableFlags_ScrollY)) {
        // Keeps the header row in view while the table scrolls; freezing rows needs the ScrollY
        // flag set above.
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const char* name : {"变量", "地址", "质量", "响应 ms", "写入 ms", "数据年龄", "状态"})
            ImGui::TableSetupColumn(name);
        ImGui::TableHeadersRow();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(plc_tags.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                DrawTagRow(host, project.tags[plc_tags[static_cast<std::size_t>(row)]], now_ns);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

}  // namespace

// Builds the report and writes it to target. A standard exception from any step becomes the error
// text and a false result, so the drawing code needs no handler of its own.
bool ExportCommDiagnosticsCsv(const HmiProjectModel& project, CheckWindowsHost& host,
                              const std::filesystem::path& target, std::string& error) {
    try {
        const std::vector<LaneStatus> lanes = host.LaneStatuses(false);
        // The whole tag list is passed because the builder does its own filtering. Ages use the
        // steady clock that the window also uses, while the heading gets the formatted local time.
        const std::string report = BuildCommDiagnosticsReport(lanes, project.tags, SteadyNowNs(), FormatLocalTime());
        return WriteNewReportFile(target, report, error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

void DrawCommDiagnostics(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    if (!state.show_comm_diagnostics) return;
    ImGui::SetNextWindowSize(ImVec2(960.0f, 560.0f), ImGuiCond_Appearing);
    // Begin returns false for a collapsed or clipped window, yet End is still required. The close
    // button clears show_comm_diagnostics through the pointer.
    if (!ImGui::Begin("通信诊断", &state.show_comm_diagnostics)) {
        ImGui::End();
        return;
    }
    DrawReadTest(project, state, host);
    const PlcTagIndex& plc_tags = host.PlcTagsByDevice();
    // Becomes true when at least one tag of the chosen device is writable; it stays false when the
    // index does not know the device.
    bool chosen_writable = false;
    if (const std::size_t chosen = plc_tags.DevicePosition(state.plc_read_test.device_id);
        chosen != PlcTagIndex::kNoDevice) {
        for (const std::size_t position : plc_tags.TagsOfDevice(chosen))
            chosen_writable = chosen_writable || project.tags[position].writable;
    }
    DrawChosenDeviceState(project, state, chosen_writable);
    ImGui::Separator();
    ImGui::TextUnformatted("通信运行数据");
    WrappedText(
        "TCP设备独立执行；同一串口共用一条串行通道。命令应答不等于物理反馈，控件状态以随后读取的值为准。"
        "时间为单次通信请求耗时。");
    const ReportFileChooser& choose_report_file = host.ChooseReportFile();
    // The button is the left operand, so it is drawn even when no chooser is set; a click then has
    // no effect.
    if (ImGui::SmallButton("导出诊断 CSV…") && choose_report_file) {
        const std::filesystem::path target = choose_report_file(ReportFilterName(ReportKind::CommDiagnostics),
                                                                DefaultReportFileName(ReportKind::CommDiagnostics));
        // An empty path ends the export without touching the previous status text.
        if (!target.empty()) {
            std::string error;
            state.comm_diagnostics_status = ExportCommDiagnosticsCsv(project, host, target, error)
                                                ? "通信诊断已导出；未连接、轮询或修改设备。"
                                                : error;
        }
    }
    ImGui::SameLine();
    ImGui::TextDisabled("含变量地址与本地状态；不含主机、账号或密码");
    if (!state.comm_diagnostics_status.empty()) WrappedText(state.comm_diagnostics_status);
    DrawLanes(host.LaneStatuses(true));
    DrawTags(project, host, plc_tags.plc_tags(), SteadyNowNs());
    ImGui::End();
}

}  // namespace hmi
