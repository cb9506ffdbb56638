#include "shell/workbench/notice_window.h"

#include <imgui.h>

#include "shell/window/wrapped_text.h"

void DrawNoticeWindow(std::string& notice) {
    if (notice.empty()) return;
    ImGui::SetNextWindowSize(ImVec2(460.0f, 0.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("提示", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        WrappedText(notice, 420.0f);
        if (ImGui::Button("知道了")) notice.clear();
    }
    ImGui::End();
}
