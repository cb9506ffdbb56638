#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/records/enumerations.h"
#include "support/interface_font_gui_test.h"
#include "window/font_file.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"

namespace {

// A runtime page over the project text atlas, whose glyphs are baked as a project opens: the
// project's texts and the ribbon's.
class RuntimePageGlyphs : public InterfaceFontGuiTest {
protected:
    void SetUp() override {
        InterfaceFontGuiTest::SetUp();
        SetTextAtlas(&atlas_);
        HmiProjectModel& model = project_.model;
        HmiPage page;
        page.id = 1;
        page.name = "主页";
        model.pages = {page};
        HmiTag tag;
        tag.id = 1;
        tag.name = "温度";
        tag.source = kHmiSourceInternal;
        tag.value = 42.5;
        model.tags = {tag};
        for (const int type : {kHmiWidgetText, kHmiWidgetButton, kHmiWidgetLamp, kHmiWidgetNumericDisplay}) {
            HmiWidget widget;
            widget.id = type + 1;
            widget.page_id = 1;
            widget.type = type;
            widget.tag_id = 1;
            widget.x = 40.0f * static_cast<float>(type);
            widget.width = 120.0f;
            widget.height = 40.0f;
            widget.text = "进料泵";
            model.widgets.push_back(widget);
        }
        model.current_page_id = 1;
    }
    void TearDown() override {
        SetTextAtlas(nullptr);
        InterfaceFontGuiTest::TearDown();
    }

    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        bool modified = false;
        hmi::DrawRuntimePage(project_.model, project_.display, project_.host, false, modified, false);
        ImGui::Render();
    }

    TextAtlas atlas_{ReadFontFile(kInterfaceFontFile)};
    DisplayedProject project_;
};

// Every glyph the page's frames draw from the atlas, in either run state, was baked before the
// first: a bake after it would make every face recorded in it paint again.
TEST_F(RuntimePageGlyphs, TheFirstFramesAskNoGlyphNotBakedAsTheProjectOpened) {
    ASSERT_TRUE(atlas_.has_face());
    TextUsage usage = CollectProjectTextUsage(project_.model);
    hmi::AddRibbonTexts(usage);
    usage.WantIn(atlas_);
    ASSERT_TRUE(atlas_.BakePending());
    for (const bool running : {false, true}) {
        project_.host.communication_running = running;
        Frame();
        EXPECT_FALSE(atlas_.HasPending()) << (running ? "running" : "stopped");
    }
}

}  // namespace
