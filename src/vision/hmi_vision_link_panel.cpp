/*
 * Draws the link window with ImGui and carries out what is clicked in it. DrawLinkPanel is the
 * entry: it shows the settings, then DrawLinkState while the vision program is connected, then the
 * binding tables, which appear offline too. Reconnect swaps in a link for another folder, and the
 * run buttons go through SendCommand with the flow held in control_flow. References into the
 * link's snapshot are taken only after the reconnect button has been handled, so none points into
 * a replaced link. A project edit is reported to the caller through changed.
 */
#include "vision/hmi_vision_client.h"

#include <imgui.h>

#include <filesystem>
#include <system_error>

#include "model/records/enumerations.h"
#include "platform/ini_store.h"
#include "vision/vision_link_counts.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

const ImVec4 kGood(0.35f, 0.85f, 0.5f, 1.0f);
const ImVec4 kConnected(0.3f, 1.0f, 0.5f, 1.0f);
const ImVec4 kWarn(1.0f, 0.6f, 0.3f, 1.0f);
constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;

// The text is an argument to "%s", so a percent sign in it is drawn rather than read as a format.
void DisabledText(const char* text) { ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s", text); }

}  // namespace

// Replaces the link only when the checks have passed: a bad path, a missing program or a session
// that cannot be drawn leaves link_, the stored setting and the textures as they were, with the
// reason in status.
void HmiVisionClient::Reconnect() {
    std::error_code error;
    const std::filesystem::path typed(directory);
    const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
    // weakly_canonical runs only if absolute succeeded, and the test below covers both calls. It
    // resolves links and dot segments, so "/a/./b" and "/a/b" lead to one channel key.
    std::filesystem::path normal = error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    if (error) {
        status = error.message();
        return;
    }
    // The channel key hashes the text: "/a/b/" and "/a/b" must meet the same vision program.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    if (!std::filesystem::is_regular_file(normal / "Zovodiv", error)) {
        status = "此目录没有视觉程序 Zovodiv";
        return;
    }
    try {
        // The new link is complete before the old one is destroyed, so a throw keeps the old one
        // in use. Commands still pending in the old link go with it.
        link_ = std::make_unique<HmiVisionLink>(normal.string());
    } catch (const std::exception& failure) {
        status = failure.what();
        return;
    }
    // Stores the normalized path, while the text box keeps what was typed.
    hmi::platform::WriteIniString(settings_file_, "Vision", "Directory", normal.string());
    ReleaseLiveImages();
    // The new link may report the same epoch and sequence as the old one. Without the reset
    // RefreshLiveImages would take that snapshot as handled and leave the emptied map unfilled.
    // applied_ is not reset because it compares the link pointer too.
    image_epoch_ = 0;
    image_sequence_ = 0;
}

std::string HmiVisionClient::SelfTestReport() const {
    const HmiVisionLinkCounts counts = CountVisionLink(state_.vision_sources, project_.widgets, project_.tags);
    const bool connected = enabled && link_->IsConnected();
    std::string report = "视觉链路自检\n";
    report += std::string("连接：") + (connected ? "视觉程序已连接" : "视觉程序未连接") + "\n";
    report += "当前视觉工程：" + link_->snapshot().project + "\n";
    report += "本HMI绑定：" +
              (project_.bound_vision_project.empty() ? std::string("未绑定") : project_.bound_vision_project) + "\n";
    report += std::string("链路状态：") + (IsBound() ? "工程匹配" : "工程未绑定或工程名不匹配") + "\n";
    report += "流程 " + std::to_string(counts.flows) + " · 已发布算子图 " + std::to_string(counts.published) +
              " · HMI图像控件 " + std::to_string(counts.image_widgets) + "（失配 " + std::to_string(counts.mismatched) +
              "） · 视觉变量 " + std::to_string(counts.valid_vision_tags) + "/" + std::to_string(counts.vision_tags) +
              " 有效\n";
    report += "状态：" + status + "\n";
    return report;
}

void HmiVisionClient::DrawLinkState(bool editor, bool& changed) {
    const HmiVisionSnapshot& snapshot = link_->snapshot();
    const bool engineer = host_->HasRole(kHmiRoleEngineer);
    const bool bound = IsBound();
    WrappedText("当前视觉工程：" + snapshot.project);
    WrappedText("本HMI绑定：" +
                (project_.bound_vision_project.empty() ? std::string("未绑定") : project_.bound_vision_project));
    const HmiVisionLinkCounts counts = CountVisionLink(snapshot.sources, project_.widgets, project_.tags);
    if (bound)
        TextColoredReadable(kGood, "链路状态：%s", "工程匹配，可订阅图像/数据并发送受控命令");
    else
        TextColoredReadable(kWarn, "链路状态：%s", "工程未绑定或工程名不匹配，图像/参数/控制均不会作为有效链路使用");
    ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled),
                       "流程 %d · 已发布算子图 %d · HMI图像控件 %d（失配 %d） · 视觉变量 %d/%d 有效", counts.flows,
                       counts.published, counts.image_widgets, counts.mismatched, counts.valid_vision_tags,
                       counts.vision_tags);
    if (ImGui::SmallButton("复制链路自检")) {
        // The report takes in status before the next line replaces it, so the copy holds the
        // message that was current at the click.
        ImGui::SetClipboardText(SelfTestReport().c_str());
        status = "视觉链路自检已复制到剪贴板";
    }
    // Binding edits the project, so it needs both the editor and the engineer role. The modal is
    // begun outside the disabled block but at the same ID level, which ImGui needs to match it
    // with OpenPopup by name.
    ImGui::BeginDisabled(!(editor && engineer));
    if (ImGui::Button("绑定当前视觉工程")) ImGui::OpenPopup("确认视觉绑定");
    ImGui::EndDisabled();
    if (ImGui::BeginPopupModal("确认视觉绑定", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        WrappedText("绑定后，HMI控件可以控制此工程。请核对流程和算子编号，避免控制错误设备。");
        if (ImGui::Button("确认绑定")) {
            changed |= project_.RunEditStep([&] { project_.bound_vision_project = snapshot.project; });
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    const HmiVisionSubscription* chosen = FindVisionSource(snapshot.sources, control_flow, 0);
    if (LiteralBeginCombo("控制范围", chosen ? chosen->name : "所有已使能流程")) {
        if (ImGui::Selectable("所有已使能流程", control_flow == kHmiAllVisionFlows)) control_flow = kHmiAllVisionFlows;
        for (const HmiVisionSubscription& source : snapshot.sources) {
            // Entries with node 0 stand for a whole flow; operator entries are passed over because
            // a run command addresses a flow, not a node.
            if (source.node != 0) continue;
            if (LiteralSelectable({source.name, source.flow}, control_flow == source.flow)) control_flow = source.flow;
        }
        ImGui::EndCombo();
    }
    // The buttons work with a bound project outside the editor, or inside it for a user without
    // the engineer role. SendCommand tests role and binding again when one is clicked.
    ImGui::BeginDisabled((editor && engineer) || !bound);
    if (ImGui::Button("单次")) SendCommand(kHmiVisionRunOnce, control_flow);
    ImGui::SameLine();
    if (ImGui::Button("启动")) SendCommand(kHmiVisionStart, control_flow);
    ImGui::SameLine();
    if (ImGui::Button("停止")) SendCommand(kHmiVisionStop, control_flow);
    ImGui::EndDisabled();
}

void HmiVisionClient::DrawBindings() {
    if (!ImGui::CollapsingHeader("HMI ↔ 视觉绑定关系（只读）", ImGuiTreeNodeFlags_DefaultOpen)) return;
    DisabledText("用于核对工程、流程、算子和参数键；此表不发命令、不订阅额外图像，也不修改工程。");
    const bool bound = IsBound();
    const auto& sources = link_->snapshot().sources;
    if (ImGui::BeginTable("vision_widget_bindings", 4, kTableFlags)) {
        ImGui::TableSetupColumn("HMI控件", ImGuiTableColumnFlags_WidthFixed, 145.0f);
        ImGui::TableSetupColumn("类型", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("视觉目标", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("核对状态", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableHeadersRow();
        bool any = false;
        for (const HmiWidget& widget : project_.widgets) {
            if (widget.type != kHmiWidgetVisionDisplay && widget.type != kHmiWidgetVisionStartStop) continue;
            any = true;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("#%d %s", widget.id, ShownForDrawing(widget.name).c_str());
            ImGui::TableNextColumn();
            // A start/stop widget names no flow of its own, since the range comes from the combo
            // in the run panel. Its remaining cells are filled here and the image columns below
            // are skipped.
            if (widget.type == kHmiWidgetVisionStartStop) {
                ImGui::TextUnformatted("启停控制");
                ImGui::TableNextColumn();
                ImGui::TextUnformatted("流程范围由运行面板选择");
                ImGui::TableNextColumn();
                TextColoredReadable(bound ? kGood : kWarn, "%s", bound ? "已绑定工程" : "未绑定/离线");
                continue;
            }
            ImGui::TextUnformatted("算子图像");
            ImGui::TableNextColumn();
            const HmiVisionSubscription* source =
                FindVisionSource(sources, widget.vision_flow_id, widget.vision_node_id);
            // Follows LiveImage, where a flow of 0 or less means nothing is chosen. A chosen pair
            // without a published source is shown by its numbers alone.
            if (widget.vision_flow_id <= 0)
                ImGui::TextUnformatted("未选择流程");
            else if (source)
                ImGui::Text("流程 %d / 算子 %d · %s", widget.vision_flow_id, widget.vision_node_id,
                            source->name.c_str());
            else
                ImGui::Text("流程 %d / 算子 %d", widget.vision_flow_id, widget.vision_node_id);
            ImGui::TableNextColumn();
            // The binding decides first: an unbound project shows as unbound or offline even if
            // the snapshot lists the source, and a missing source is reported only while bound.
            if (bound && source)
                TextColoredReadable(kGood, "%s", "源已公布");
            else
                TextColoredReadable(kWarn, "%s", bound ? "当前无此源" : "未绑定/离线");
        }
        if (!any) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            DisabledText("当前工程没有视觉图像或视觉启停控件");
        }
        ImGui::EndTable();
    }
    if (ImGui::BeginTable("vision_tag_bindings", 5, kTableFlags)) {
        ImGui::TableSetupColumn("HMI变量", ImGuiTableColumnFlags_WidthFixed, 145.0f);
        ImGui::TableSetupColumn("用途", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("视觉参数键", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("可写", ImGuiTableColumnFlags_WidthFixed, 55.0f);
        ImGui::TableSetupColumn("质量", ImGuiTableColumnFlags_WidthFixed, 75.0f);
        ImGui::TableHeadersRow();
        bool any = false;
        for (const HmiTag& tag : project_.tags) {
            if (tag.source != kHmiSourceVisionResult && tag.source != kHmiSourceVisionParameter) continue;
            any = true;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("#%d %s", tag.id, ShownForDrawing(tag.name).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(tag.source == kHmiSourceVisionResult ? "视觉结果" : "算子参数");
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(ShownForDrawing(tag.address).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(tag.writable ? "是" : "否");
            ImGui::TableNextColumn();
            bool published = false;
            // Only keys are compared, and after a lost link the snapshot keeps its values, marked
            // invalid. A found key therefore says nothing about quality, and the row needs
            // tag.valid as well.
            for (const HmiVisionValue& value : link_->snapshot().values) published |= value.key == tag.address;
            if (published && tag.valid)
                TextColoredReadable(kGood, "%s", "有效");
            else
                TextColoredReadable(kWarn, "%s", "未发布/无效");
        }
        if (!any) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("当前工程没有视觉结果或算子参数变量");
        }
        ImGui::EndTable();
    }
}

void HmiVisionClient::DrawLinkPanel(bool editor, bool& changed) {
    // Clearing the flag while closed makes the next opening start at 660 by 480 again. During one
    // opening the size is forced for the first frame only, so resizing by the user lasts.
    if (!link_window_open) {
        window_sized_ = false;
        return;
    }
    if (!window_sized_) {
        ImGui::SetNextWindowSize(ImVec2(660.0f, 480.0f), ImGuiCond_Always);
        window_sized_ = true;
    }
    if (ImGui::Begin("视觉连接", &link_window_open)) {
        ImGui::BeginDisabled(!host_->HasRole(kHmiRoleEngineer));
        if (ImGui::Checkbox("启用视觉联动", &enabled))
            hmi::platform::WriteIniString(settings_file_, "Vision", "Enabled", enabled ? "1" : "0");
        InputString("视觉程序目录", directory, {.max_bytes = kMaxDirectoryBytes});
        if (ImGui::Button("重新连接")) Reconnect();
        ImGui::EndDisabled();
        // Read after Reconnect may have run: a new link has no snapshot yet, so the window shows
        // it as not connected until a Poll has accepted one.
        const bool connected = enabled && link_->IsConnected();
        if (connected)
            TextColoredReadable(kConnected, "%s", "视觉程序已连接");
        else
            TextColoredReadable(kWarn, "%s", "视觉程序未连接");
        if (connected) DrawLinkState(editor, changed);
        ImGui::Separator();
        DrawBindings();
        ImGui::Separator();
        WrappedText(status);
        WrappedText(
            "图像和参数按流程ID及算子ID区分。断线后旧值标为无效，控制命令不会重放。确认绑定属于工程参数，须保存工程或开"
            "启自动保存。");
    }
    // ImGui requires End even when Begin returned false, for example for a collapsed window, so it
    // stands outside the block.
    ImGui::End();
}
