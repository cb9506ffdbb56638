/*
 * Draws the about window from a context that the caller fills anew or keeps: logo, version, the
 * project name on a locked runtime, and a link button. The window's close button writes into the
 * caller's flag through the context's reference, and a click on the link goes out through the
 * caller's callback.
 */
#include "shell/windows/about_window.h"

#include <algorithm>

#include <imgui.h>

#include "display/hmi_image_cache.h"
#include "display/picture_drawing.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"

namespace {

void DrawLogo(const AboutWindowContext& context) {
    if (context.branding == nullptr) return;
    const HmiImage logo = context.branding->Load(AboutLogoPath(context.exe_folder, IsDarkBackground()));
    if (logo.texture == nullptr) return;
    // At most 470 wide, with the height following the 860:256 ratio: a width of 430 gives a height
    // of 128.
    const float width = std::min(ImGui::GetContentRegionAvail().x, 470.0f);
    PictureItem(logo, ImVec2(width, width * 256.0f / 860.0f));
}

}  // namespace

std::filesystem::path AboutLogoPath(const std::filesystem::path& exe_folder, bool dark_background) {
    return exe_folder / "assets" / "branding" / (dark_background ? "Vozura-logo.png" : "Vozura-logo-light.png");
}

void DrawAboutWindow(const AboutWindowContext& context) {
    if (!context.open) return;
    ImGui::SetNextWindowSize(ImVec2(540.0f, 285.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("关于 Varodir HMI", &context.open)) {
        // ImGui wants End after each Begin, even when Begin returns false for a collapsed window.
        ImGui::End();
        return;
    }
    DrawLogo(context);
    ImGui::Separator();
    ImGui::Text("HMI 工作台 · %s", context.version);
    ImGui::TextUnformatted("工业组态 · 设备通信 · 视觉联动");
    if (context.locked && !context.project_name.empty())
        ImGui::Text("当前组态：%s", ShownForDrawing(context.project_name).c_str());
    // The callback is tested last, so without one the button is still drawn but a click does
    // nothing.
    if (kMakerWebDomain[0] != '\0' && ImGui::Button(kMakerWebDomain) && context.open_web_address) {
        context.open_web_address(std::string("https://") + kMakerWebDomain);
    }
    ImGui::End();
}
