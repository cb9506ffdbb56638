/*
 * Shows the shell's current message until the user dismisses it, with buttons for the files that
 * belong to exactly this text.
 */
#include "shell/workbench/notice_window.h"

#include <imgui.h>

#include "window/wrapped_text.h"

void DrawNoticeWindow(std::string& notice, const NoticeFileOffer& offer,
                      const std::function<void(const std::filesystem::path&)>& open_file) {
    if (notice.empty()) return;
    ImGui::SetNextWindowSize(ImVec2(460.0f, 0.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("提示", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        WrappedText(notice, 420.0f);
        if (notice == offer.told_in) {
            // A disabled button never reports a click, so an empty open_file is not called.
            ImGui::BeginDisabled(!open_file);
            for (std::size_t i = 0; i < offer.files.size(); ++i) {
                // ImGui hides what follows "##" but counts it in the id, so files of the same name
                // in different folders keep separate buttons.
                const std::string label = "打开 " + offer.files[i].filename().string() + "##" + std::to_string(i);
                if (ImGui::Button(label.c_str())) open_file(offer.files[i]);
            }
            ImGui::EndDisabled();
        }
        if (ImGui::Button("知道了")) notice.clear();
    }
    ImGui::End();
}
