/*
 * Draws the strip at the top of the runtime display and computes the numbers it shows. Each frame
 * DrawStatusRibbon fills a six-cell table from the project model and the host, then puts the page
 * tabs under a separator. The cells only read state; the tabs write the model's current page, and
 * the run switch passes its request to the host instead of changing the run state here.
 * CountAlarms and AddRibbonTexts are also open to callers outside the strip, the latter to
 * register the run state's texts at the size they are drawn.
 */
#include <algorithm>

#include <imgui.h>

#include "display/alarm_attention.h"
#include "display/display_host.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/theme_colors.h"

namespace hmi {
namespace {

const ImVec4 kRunning(0.25f, 1.0f, 0.5f, 1.0f);
const ImVec4 kQuiet(0.65f, 0.75f, 0.85f, 1.0f);

// The run state's dot is beyond the interface font's ranges; project text has every character.
constexpr const char* kRunningState = "● 生产运行中";
constexpr const char* kStoppedState = "● 通信已停止";

// The text goes straight to the draw list, which leaves the layout cursor where it was. The Dummy
// of the measured size then claims the space, so a following SameLine or new row lands beside or
// below the text and not on top of it.
void RunStateText(const ImVec4& color, const char* text) {
    const float size = ImGui::GetFontSize();
    DrawSizedText(*ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), text, size,
                  ImGui::ColorConvertFloat4ToU32(ReadableColor(color)));
    ImGui::Dummy(MeasureSizedText(text, size));
}

constexpr const char* kDiagnosticsLabel = "PLC测试";
constexpr const char* kTraceLabel = "日志";
const ImVec2 kRunSwitchSize(62.0f, 25.0f);

// The label colour, white or black, that stands out more on the button's fill.
ImVec4 LabelColorOn(const ImVec4& fill) {
    // On a tie white wins, because the comparison is "greater or equal".
    const ImVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const ImVec4 black(0.0f, 0.0f, 0.0f, 1.0f);
    return ContrastRatio(white, fill) >= ContrastRatio(black, fill) ? white : black;
}

// The label's width plus padding on both sides, but at least 62: a 50 px label with 8 px padding
// gives 66, a 30 px one stays at 62.
float RunSwitchWidth(const char* label) {
    return std::max(kRunSwitchSize.x, ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

float SmallButtonWidth(const char* label) {
    return ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// The run switch and both shortcuts side by side at the current font, wide enough for either
// label of the switch.
float ActionsWidth() {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    return std::max(RunSwitchWidth("停止"), RunSwitchWidth("启动")) + spacing + SmallButtonWidth(kDiagnosticsLabel) +
           spacing + SmallButtonWidth(kTraceLabel);
}

void DrawRunSwitch(DisplayHost& host) {
    // Read once, so that the label, the fill and the requested state agree within the frame even
    // though the click is handled after drawing.
    const bool running = host.CommunicationRunning();
    const char* label = running ? "停止" : "启动";
    const ImVec4 fill = running ? ImVec4(0.55f, 0.2f, 0.2f, 1.0f) : ImVec4(0.12f, 0.46f, 0.28f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, MoveToward(fill, ImVec4(1.0f, 1.0f, 1.0f, 1.0f), 0.12f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, MoveToward(fill, ImVec4(0.0f, 0.0f, 0.0f, 1.0f), 0.12f));
    ImGui::PushStyleColor(ImGuiCol_Text, LabelColorOn(fill));
    if (ImGui::Button(label, ImVec2(RunSwitchWidth(label), kRunSwitchSize.y))) {
        // The host takes the request in the name of a widget and the ribbon has none, so a
        // temporary one carries the name and the required role. It lives only until the end of
        // this block.
        HmiWidget ribbon;
        ribbon.id = 0;
        ribbon.name = "运行状态栏";
        ribbon.required_role = 1;
        host.RequestRunStartStop(ribbon, !running);
    }
    // Matches the four pushes above, before the shortcuts are drawn, so they keep the ordinary
    // button colours.
    ImGui::PopStyleColor(4);
    ImGui::SameLine();
    if (ImGui::SmallButton(kDiagnosticsLabel)) host.OpenCommDiagnostics();
    ImGui::SameLine();
    if (ImGui::SmallButton(kTraceLabel)) host.OpenActionTrace();
}

void DrawPageTabs(HmiProjectModel& model, DisplayHost& host) {
    bool first = true;
    for (const HmiPage& page : model.pages) {
        if (page.common || page.popup) continue;
        // The flag, not the page's index, decides on SameLine: if the first pages are common or
        // popup pages and skipped, the first visible tab must still start the row.
        if (!first) ImGui::SameLine();
        first = false;
        // The offline preview opens any listed page without asking the host about the role.
        const bool enabled = host.OfflinePreview() || host.CanOpenPage(page);
        const ImVec2 size(ImGui::CalcTextSize(page.name.c_str()).x + 16.0f, 22.0f);
        if (LiteralSelectable({page.name, page.id}, page.id == model.current_page_id,
                              enabled ? 0 : ImGuiSelectableFlags_Disabled, size) &&
            enabled) {
            // The id changes in the middle of the loop, so tabs already drawn this frame keep
            // their old highlight until the next one. Selection and open value entries belong to
            // the page being left, hence they are dropped together with the switch.
            model.current_page_id = page.id;
            host.ClearSelection();
            CloseValueEntries(model);
        }
        // A disabled item does not count as hovered by default; the flag is what lets the
        // explanation appear.
        if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("当前登录角色无权打开此页面");
    }
}

// While a release the lanes still write again is unconfirmed its output may still be on.
void DrawOwedReleases(DisplayHost& host) {
    const std::size_t owed = host.OwedReleases();
    if (owed == 0) return;
    // Relies on the run state having just been added as an item, so the count stands beside it.
    // With nothing owed the function has already returned and the cell's layout is untouched.
    ImGui::SameLine();
    TextColoredReadable(ImVec4(1.0f, 0.35f, 0.3f, 1.0f), "松开待补写 %zu", owed);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          "松开值未获 PLC 确认（PLC 拒绝、无应答或未能发出），输出可能仍为 ON；通信通道重试写入松开值 "
                          "0，直到 PLC 确认。");
}

// Red only for alarms; rules not yet told are named as their rows name them.
void DrawAlarmCounts(const AlarmCounts& counts) {
    const ImVec4 untold_color(1.0f, 0.68f, 0.24f, 1.0f);
    const bool untold = counts.awaiting_data + counts.data_lost > 0;
    // With 0 alarms and 2 rules awaiting data the alarm count reads 0 in the quiet colour, not
    // green, since a rule without data cannot vouch for the absence of an alarm. The 2 follows in
    // orange.
    TextColoredReadable(counts.alarms > 0 ? ImVec4(1.0f, 0.35f, 0.3f, 1.0f)
                        : untold          ? kQuiet
                                          : kRunning,
                        "报警 %llu", counts.alarms);
    if (counts.awaiting_data > 0) {
        ImGui::SameLine();
        TextColoredReadable(untold_color, "等待数据 %llu", counts.awaiting_data);
    }
    if (counts.data_lost > 0) {
        ImGui::SameLine();
        TextColoredReadable(untold_color, "数据失效 %llu", counts.data_lost);
    }
}

}  // namespace

// Each enabled rule adds to one count at most. Of five rules, one disabled, one in alarm, two
// awaiting data and one quiet, the result is 1 alarm, 2 awaiting and 0 lost.
AlarmCounts CountAlarms(const HmiProjectModel& model, const DisplayHost& host) {
    AlarmCounts counts;
    for (const HmiAlarmRule& rule : model.alarms) {
        if (!rule.enabled) continue;
        switch (AlarmAttentionOf(host.AlarmState(rule.id))) {
        case AlarmAttention::Alarm: ++counts.alarms; break;
        case AlarmAttention::AwaitingData: ++counts.awaiting_data; break;
        case AlarmAttention::DataLost: ++counts.data_lost; break;
        case AlarmAttention::Quiet: break;
        }
    }
    return counts;
}

void AddRibbonTexts(TextUsage& usage) {
    // The size each frame gives the ribbon's window.
    const ImGuiIO& io = ImGui::GetIO();
    const ImFont* font = io.FontDefault != nullptr ? io.FontDefault : io.Fonts->Fonts[0];
    // Worked out from the font because no ribbon window need be current here. An 18 px font at
    // scale 1 with a global scale of 1.25 gives 22.5, and the result has to agree with the
    // GetFontSize that RunStateText draws with.
    const float size = io.FontGlobalScale * font->FontSize * font->Scale;
    for (const char* state : {kRunningState, kStoppedState}) usage.Add(state, size);
}

void DrawStatusRibbon(HmiProjectModel& model, DisplayHost& host) {
    // Tight padding lets the cells, the separator and the 22 px tabs share the 64 px.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 1.0f));
    ImGui::BeginChild("runtime_status_ribbon", ImVec2(0.0f, 64.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // EndTable may be called only when BeginTable returned true, while EndChild below is due
    // whatever BeginChild returned. The tabs stay outside this branch and are drawn either way.
    if (ImGui::BeginTable("runtime_status_cells", 6,
                          ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("status", ImGuiTableColumnFlags_WidthStretch, 1.25f);
        ImGui::TableSetupColumn("page", ImGuiTableColumnFlags_WidthStretch, 1.4f);
        ImGui::TableSetupColumn("communications", ImGuiTableColumnFlags_WidthStretch, 0.9f);
        ImGui::TableSetupColumn("vision", ImGuiTableColumnFlags_WidthStretch, 0.9f);
        ImGui::TableSetupColumn("alarms", ImGuiTableColumnFlags_WidthStretch, 0.75f);
        // The buttons get their exact width first; the other five columns share the rest by
        // weight, 5.2 in total, so about 1040 px left over gives the status cell 250.
        ImGui::TableSetupColumn("actions", ImGuiTableColumnFlags_WidthFixed, ActionsWidth());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (host.OfflinePreview())
            TextColoredReadable(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s", "离线模拟");
        else if (host.CommunicationRunning())
            RunStateText(kRunning, kRunningState);
        else
            RunStateText(ImVec4(0.72f, 0.78f, 0.88f, 1.0f), kStoppedState);
        DrawOwedReleases(host);
        ImGui::TableNextColumn();
        ImGui::TextDisabled("页面：%s", CurrentPageName(model).c_str());
        ImGui::TableNextColumn();
        unsigned long long enabled = 0;
        unsigned long long online = 0;
        for (const HmiDevice& device : model.devices) {
            if (!device.enabled) continue;
            ++enabled;
            if (device.online) ++online;
        }
        // No enabled device is quiet, 3 of 3 is green and 2 of 3 is orange. Testing for zero first
        // keeps 0/0 from passing as fully online.
        const ImVec4 devices = enabled == 0 ? kQuiet : online == enabled ? kRunning : ImVec4(1.0f, 0.68f, 0.24f, 1.0f);
        TextColoredReadable(devices, "通信 %llu/%llu", online, enabled);
        ImGui::TableNextColumn();
        // A project bound to a vision project whose program does not run is not connected.
        if (host.VisionLinkLive())
            TextColoredReadable(ImVec4(0.25f, 0.8f, 1.0f, 1.0f), "视觉 %s", "已连接");
        else if (!model.bound_vision_project.empty())
            TextColoredReadable(ImVec4(1.0f, 0.68f, 0.24f, 1.0f), "视觉 %s", "未连接");
        else
            TextColoredReadable(kQuiet, "视觉 %s", "未绑定");
        if (const auto link = host.PlantLinkText()) {
            // Any tone other than good or warn comes out red. Without a SameLine the text forms a
            // second line under the vision state.
            const ImVec4 tone = link->tone == plant_link::StatusTone::kGood   ? kRunning
                                : link->tone == plant_link::StatusTone::kWarn ? ImVec4(1.0f, 0.68f, 0.24f, 1.0f)
                                                                              : ImVec4(1.0f, 0.35f, 0.3f, 1.0f);
            TextColoredReadable(tone, "%s", link->ribbon.c_str());
        }
        ImGui::TableNextColumn();
        DrawAlarmCounts(CountAlarms(model, host));
        ImGui::TableNextColumn();
        // Offline the cell stays empty, though its column keeps the width.
        if (!host.OfflinePreview()) DrawRunSwitch(host);
        ImGui::EndTable();
    }
    ImGui::Separator();
    DrawPageTabs(model, host);
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
}

}  // namespace hmi
