#include "shell/workbench/runtime_log_window.h"

#include <cstring>
#include <deque>
#include <string>

#include <imgui.h>

#include "model/logging/hmi_logger.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

void PlaceWindow(const WorkspaceRect& rect, ImGuiCond condition) {
    ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), condition);
    ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), condition);
}

void DrawStoragePopup(HmiLogger& logger) {
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::BeginPopup("log-storage-status")) return;
    ImGui::TextUnformatted("自动保留策略（本机）");
    ImGui::TextUnformatted("单卷 16 MiB / 受管日志 256 MiB / 最多 256 卷");
    WrappedText("后台写入，达到上限淘汰最旧受管日志。旧版日志、截图、工程与模型不自动删除。清除显示不删除文件。");
    ImGui::Text("已淘汰：%llu 卷", static_cast<unsigned long long>(logger.removed_volumes.load()));
    ImGui::Text("队列丢弃：%llu 条", static_cast<unsigned long long>(logger.dropped_lines.load()));
    ImGui::Text("写盘失败/退避丢弃：%llu 次", static_cast<unsigned long long>(logger.write_failures.load()));
    WrappedText(
        "写盘失败仍继续检测，日志可能缺失，请检查磁盘和目录权限。多进程共用目录时，正在写入的卷会暂时占用额外空间。策略"
        "固定，无需每次启动设置。");
    ImGui::EndPopup();
}

void DrawLogLine(const std::string& logged) {
    // A line holds user text: names, values, addresses.
    const std::string line = ShownForDrawing(logged);
    switch (ToneOfLogLine(line.c_str())) {
    case LogLineTone::error: TextColoredReadable(ImVec4(1.0f, 0.35f, 0.3f, 1.0f), "%s", line.c_str()); break;
    case LogLineTone::warning: TextColoredReadable(ImVec4(1.0f, 0.7f, 0.25f, 1.0f), "%s", line.c_str()); break;
    case LogLineTone::plain: ImGui::TextUnformatted(line.c_str()); break;
    }
}

}  // namespace

LogLineTone ToneOfLogLine(const char* line) {
    if (std::strstr(line, "[ERROR]") != nullptr) return LogLineTone::error;
    if (std::strstr(line, "[WARN") != nullptr) return LogLineTone::warning;
    return LogLineTone::plain;
}

void DrawRuntimeLogWindow(HmiLogger& logger, bool editor_view, bool& open, const RuntimeLogPlacement& placement) {
    if (!open) return;
    ImGuiWindowFlags flags = 0;
    if (editor_view) {
        if (placement.region != nullptr) {
            PlaceWindow(*placement.region, ImGuiCond_Always);
            // Held in its region like the other panels of a recommended layout.
            flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;
        } else if (placement.first_use != nullptr)
            PlaceWindow(*placement.first_use, ImGuiCond_FirstUseEver);
    } else {
        ImGui::SetNextWindowSize(ImVec2(720.0f, 300.0f), ImGuiCond_FirstUseEver);
    }
    const bool visible = ImGui::Begin(editor_view ? "运行日志" : "运行日志##runtime", &open, flags);
    if (ImGui::Button("清除显示")) logger.ClearRecent();
    ImGui::SameLine();
    if (ImGui::SmallButton("日志保留")) ImGui::OpenPopup("log-storage-status");
    DrawStoragePopup(logger);
    if (logger.write_failures.load() > 0) {
        ImGui::SameLine();
        ImGui::TextUnformatted("日志曾写盘失败");
    }
    if (visible) {
        const std::deque<std::string> lines = logger.Recent();
        // Lines longer than the panel is wide are read by scrolling sideways; the buttons above
        // stay in place.
        ImGui::BeginChild("log-lines", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
        // Only the lines in view are laid out: the ring holds up to a thousand.
        // Scrolled to the end (as it starts), the view follows the lines that come in; scrolled
        // back, it stays where the reader is.
        const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(lines.size()));
        while (clipper.Step()) {
            for (int index = clipper.DisplayStart; index < clipper.DisplayEnd; ++index)
                DrawLogLine(lines[static_cast<std::size_t>(index)]);
        }
        if (at_end) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }
    ImGui::End();
}
