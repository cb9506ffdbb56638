#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/displayed_project_frames.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/records/enumerations.h"
#include "support/interface_font_gui_test.h"
#include "support/window_corners.h"
#include "window/font_file.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"
#include "window/text_buckets.h"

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
        AddNumberAndTextTags(model);
        // A device's tag before its first answer: no valid value yet.
        HmiTag unread = model.tags[0];
        unread.id = 3;
        unread.source = kHmiSourceDevice;
        unread.valid = false;
        model.tags.push_back(unread);
        // Each kind bound to a value, to a tag not read yet and to nothing, with state texts.
        const int kinds[] = {kHmiWidgetText,  kHmiWidgetButton,       kHmiWidgetLamp,       kHmiWidgetNumericDisplay,
                             kHmiWidgetMeter, kHmiWidgetToggleSwitch, kHmiWidgetSystemTime, kHmiWidgetProgressBar};
        int id = 1;
        for (const int type : kinds) {
            for (const int tag_id : {1, 3, 0}) {
                HmiWidget widget;
                widget.id = id++;
                widget.page_id = 1;
                widget.type = type;
                widget.tag_id = tag_id;
                widget.x = 20.0f * static_cast<float>(id);
                widget.y = 50.0f * static_cast<float>(tag_id);
                widget.width = 120.0f;
                widget.height = 40.0f;
                widget.font_size = 18.0f + static_cast<float>(id);
                widget.text = "进料泵";
                widget.state_count = 2;
                widget.state_texts[0] = "停止";
                widget.state_texts[1] = "运行";
                model.widgets.push_back(widget);
            }
        }
        model.current_page_id = 1;
    }
    void TearDown() override {
        SetTextAtlas(nullptr);
        InterfaceFontGuiTest::TearDown();
    }

    TextAtlas atlas_{ReadFontFile(kInterfaceFontFile)};
    DisplayedProject project_;
};

// Every glyph the page's frames draw from the atlas, in either run state and with its device tags not
// read yet, was baked before the first: a bake after it would make every face recorded in it paint
// again.
TEST_F(RuntimePageGlyphs, TheFirstFramesAskNoGlyphNotBakedAsTheProjectOpened) {
    ASSERT_TRUE(atlas_.has_face());
    TextUsage usage = CollectProjectTextUsage(project_.model);
    hmi::AddRibbonTexts(usage);
    usage.WantIn(atlas_);
    ASSERT_TRUE(atlas_.BakePending());
    for (const bool running : {false, true}) {
        project_.host.communication_running = running;
        DrawRuntimePageFrame(project_);
        EXPECT_FALSE(atlas_.HasPending()) << (running ? "running" : "stopped");
    }
}

// A bake gives new glyphs and a new texture to the sizes it bakes: the faces whose texts are of
// those sizes are painted again in the next frame, the others copied, and the page draws as the
// same page painted afresh after the bake.
TEST_F(RuntimePageGlyphs, ABakeRepaintsOnlyTheFacesWhoseTextsAreOfTheSizesBaked) {
    const float sizes[] = {18.0f, 40.0f, 12.0f};
    ASSERT_NE(TextBucketFor(sizes[0]), TextBucketFor(sizes[1]));
    ASSERT_NE(TextBucketFor(sizes[2]), TextBucketFor(sizes[1]));
    ASSERT_NE(TextBucketFor(sizes[2]), TextBucketFor(sizes[0]));
    const auto make_page = [&](DisplayedProject& project) {
        project.model.pages = project_.model.pages;
        project.model.current_page_id = 1;
        project.model.widgets.clear();
        for (int k = 0; k < 30; ++k) {
            HmiWidget widget;
            widget.id = k + 1;
            widget.page_id = 1;
            widget.type = k % 3 == 2 ? kHmiWidgetLamp : kHmiWidgetText;
            widget.x = 40.0f * static_cast<float>(k % 10);
            widget.y = 60.0f * static_cast<float>(k / 10);
            widget.width = 38.0f;
            widget.height = 50.0f;
            widget.font_size = sizes[k % 3];
            widget.text = k % 3 == 2 ? "" : "液位" + std::to_string(k);
            widget.tag_id = 0;
            project.model.widgets.push_back(widget);
        }
    };
    make_page(project_);
    TextUsage usage = CollectProjectTextUsage(project_.model);
    hmi::AddRibbonTexts(usage);
    usage.WantIn(atlas_);
    ASSERT_TRUE(atlas_.BakePending());
    DrawRuntimePageFrame(project_);
    ASSERT_FALSE(atlas_.HasPending());
    DrawRuntimePageFrame(project_);
    ASSERT_EQ(project_.display.face_cache.recorded(), 0u);

    for (const float size : {sizes[1], sizes[0], sizes[2]}) {
        const ImWchar added = u'鑫';
        atlas_.Want(TextBucketFor(size), {&added, 1});
        ASSERT_TRUE(atlas_.BakePending());
        DrawRuntimePageFrame(project_);
        const std::vector<DrawnCorner> kept = CornersOfWindows("/hmi_canvas");
        EXPECT_EQ(project_.display.face_cache.recorded(), 10u) << size << " px: the ten faces of that size";
        DisplayedProject fresh;
        make_page(fresh);
        DrawRuntimePageFrame(fresh);
        ExpectSameCorners(kept, CornersOfWindows("/hmi_canvas"), "after a bake");
    }
}

}  // namespace
