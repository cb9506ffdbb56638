#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "display/themed_widget.h"
#include "editor/designer_preview.h"
#include "editor/designer_project.h"
#include "support/drawn_characters.h"
#include "support/interface_font_gui_test.h"

namespace {

// The sample project as the program makes it, on the designer's canvas: its controls read there
// as they do at run time, never with the default state words of an unbound button.
class SamplePreview : public InterfaceFontGuiTest {};

TEST_F(SamplePreview, ControlsReadAsWhatTheyDo) {
    DesignerProject project;
    project.model->CreateSampleProject();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("sample", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const hmi::ThemePalette theme = hmi::CurrentThemePalette();
    for (const HmiWidget& widget : project.model->widgets) {
        const ImVec2 min(widget.x, widget.y + (widget.page_id - 1) * 420.0f);
        hmi::DrawDesignerPreview(*project.model, *project.host, list, widget, min,
                                 ImVec2(min.x + widget.width, min.y + widget.height), 1.0f, theme);
    }
    const std::u32string drawn = DrawnCharacters(list);
    ImGui::End();
    ImGui::Render();
    for (const char* text : {"已停止", "参数设置", "启动示例运行", "返回总览"})
        EXPECT_NE(drawn.find(Characters(text)), std::u32string::npos) << text;
    for (const char* word : {"关闭", "打开"})
        EXPECT_EQ(drawn.find(Characters(word)), std::u32string::npos) << word << " on a control";
}

}  // namespace
