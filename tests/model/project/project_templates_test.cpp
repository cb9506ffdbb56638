/*
 * Builds the sample project, the numbered templates and resized canvases, and compares the
 * resulting model fields with literal values. Each case starts from a fresh model, so ids and
 * counters begin from the same state, and a failed case leaves nothing behind in a model for the
 * next. The logger is the one thing the tests share: a log check reads only its newest line, so it
 * has to follow the call under test before anything else logs. Sample and template widgets are
 * mostly looked up by name, which ties these tests to the exact Chinese names the model gives
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "model/project/project_model_test_support.h"

namespace {

// Searches from the front, so the first of several widgets with the same name is returned. The
// reference points into the model's own list: keep the model alive and its widgets unchanged while
// using it.
const HmiWidget& WidgetNamed(const HmiProjectModel& model, const std::string& name) {
    const auto found = std::find_if(model.widgets.begin(), model.widgets.end(),
                                    [&](const HmiWidget& widget) { return widget.name == name; });
    EXPECT_NE(found, model.widgets.end()) << name;
    return *found;
}

}  // namespace

// Pins the sample completely, since the templates tested below reuse its names, ids and counts. A
// deliberate change to the sample therefore has to be made in these tables and in the template
// cases too.
TEST(SampleProject, HasTheDocumentedContent) {
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HmiEditor] sample_project_created_internal_only"));

    // Fatal on purpose: the lines below index pages directly, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(hmi->pages.size(), 2u);
    EXPECT_EQ(hmi->pages[0].name, "产线总览（示例）");
    EXPECT_FALSE(hmi->pages[0].follow_theme);
    EXPECT_EQ(hmi->pages[0].background, 0xff101923u);
    EXPECT_EQ(hmi->pages[1].id, 2);
    EXPECT_EQ(hmi->pages[1].name, "参数设置（示例）");
    EXPECT_FALSE(hmi->pages[1].follow_theme);
    // Each counter stands one past the highest id in use: 2 pages give 3, 4 tags give 5 and 12
    // widgets give 13. A lower value would hand out an id that is already taken.
    EXPECT_EQ(hmi->next_page_id, 3);
    EXPECT_EQ(hmi->next_tag_id, 5);
    EXPECT_EQ(hmi->next_widget_id, 13);
    EXPECT_EQ(hmi->current_page_id, 1);

    struct ExpectedTag {
        int id;
        const char* name;
        int type;
        double value;
        bool writable;
    };
    // Row order is id order, because the loop compares row i with tags[i]. Only tags 1 and 4 are
    // writable, and they are the two that the button and the input field checked further down
    // refer to.
    const ExpectedTag expected_tags[] = {{1, "系统运行", 0, 0, true},
                                         {2, "累计产量", 4, 0, false},
                                         {3, "合格率", 5, 99.5, false},
                                         {4, "检测阈值", 1, 80, true}};
    ASSERT_EQ(hmi->tags.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const HmiTag& tag = hmi->tags[i];
        EXPECT_EQ(tag.id, expected_tags[i].id);
        EXPECT_EQ(tag.name, expected_tags[i].name);
        EXPECT_EQ(tag.value_type, expected_tags[i].type);
        EXPECT_EQ(tag.value, expected_tags[i].value);
        EXPECT_EQ(tag.writable, expected_tags[i].writable);
        EXPECT_EQ(tag.source, 0);
        // The address is derived from the id, so tag 3 must read LOCAL3.
        EXPECT_EQ(tag.address, "LOCAL" + std::to_string(tag.id));
        EXPECT_EQ(tag.status, "示例内部变量");
    }

    struct ExpectedWidget {
        int page;
        int type;
        const char* name;
        float x, y, w, h;
    };
    // Row order matters here as well: row i must be the widget with id i + 1, eight on page 1
    // followed by four on page 2. The coordinates are small whole numbers, which a float holds
    // exactly, so plain equality is enough.
    const ExpectedWidget expected_widgets[] = {
        {1, 0, "页面标题", 52, 42, 740, 52},      {1, 15, "系统时间", 650, 96, 190, 25},
        {1, 3, "系统运行状态", 52, 128, 220, 74}, {1, 1, "累计产量", 306, 128, 250, 74},
        {1, 1, "合格率", 590, 128, 250, 74},      {1, 0, "示例说明", 52, 254, 788, 74},
        {1, 4, "打开参数设置", 52, 372, 220, 58}, {1, 4, "切换示例运行", 306, 372, 220, 58},
        {2, 0, "设置标题", 52, 42, 740, 52},      {2, 1, "检测阈值输入", 52, 136, 300, 70},
        {2, 0, "设置说明", 52, 244, 760, 68},     {2, 4, "返回总览", 52, 350, 220, 58},
    };
    ASSERT_EQ(hmi->widgets.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const HmiWidget& widget = hmi->widgets[i];
        const ExpectedWidget& expected = expected_widgets[i];
        EXPECT_EQ(widget.id, static_cast<int>(i) + 1);
        EXPECT_EQ(widget.page_id, expected.page) << expected.name;
        EXPECT_EQ(widget.type, expected.type) << expected.name;
        EXPECT_EQ(widget.name, expected.name);
        EXPECT_EQ(widget.x, expected.x);
        EXPECT_EQ(widget.y, expected.y);
        EXPECT_EQ(widget.width, expected.w);
        EXPECT_EQ(widget.height, expected.h);
        EXPECT_FALSE(widget.follow_theme) << expected.name;
    }

    const HmiWidget& title = WidgetNamed(*hmi, "页面标题");
    EXPECT_EQ(title.text, "Varodir · 产线总览");
    EXPECT_EQ(title.font_size, 30.0f);
    EXPECT_TRUE(title.background_transparent);
    EXPECT_EQ(WidgetNamed(*hmi, "系统时间").text_align, 2);
    const HmiWidget& lamp = WidgetNamed(*hmi, "系统运行状态");
    // The lamp shows the same tag 1 that the toggle button below names as its click target, so
    // pressing the button is visible on the page.
    EXPECT_EQ(lamp.tag_id, 1);
    EXPECT_EQ(lamp.on_background, 0xff27ae60u);
    const HmiWidget& yield = WidgetNamed(*hmi, "合格率");
    EXPECT_EQ(yield.decimal_digits, 1);
    EXPECT_EQ(yield.unit, "%");
    const HmiWidget& open_settings = WidgetNamed(*hmi, "打开参数设置");
    EXPECT_EQ(open_settings.click_action, 4);
    // This is a page id and not an index: the settings page is pages[1] but has id 2. The return
    // button checked at the end leads back to id 1.
    EXPECT_EQ(open_settings.click_page_id, 2);
    EXPECT_EQ(open_settings.background, 0xff196ea6u);
    const HmiWidget& toggle = WidgetNamed(*hmi, "切换示例运行");
    EXPECT_EQ(toggle.click_action, 2);
    EXPECT_EQ(toggle.click_tag_id, 1);
    EXPECT_EQ(toggle.style, 1);
    const HmiWidget& threshold = WidgetNamed(*hmi, "检测阈值输入");
    // Tag 4 is the threshold, writable and starting at 80; an input bound to a read-only tag such
    // as 2 or 3 would have nothing it may write.
    EXPECT_EQ(threshold.write_tag_id, 4);
    EXPECT_EQ(threshold.access_mode, 2);
    EXPECT_TRUE(threshold.input_enabled && threshold.input_keypad && threshold.show_unit);
    EXPECT_EQ(threshold.unit, "分");
    EXPECT_EQ(threshold.font_size, 26.0f);
    EXPECT_EQ(WidgetNamed(*hmi, "返回总览").click_page_id, 1);
}

TEST(Templates, CountsTitlesAndLogLines) {
    struct Case {
        int number;
        std::size_t widgets;
        const char* log;
        const char* overview;
        const char* title;
    };
    // The widget counts build on the sample: template 1 has its 12 widgets, templates 2 and 3 have
    // three more, and the blank one has none. A null title marks the blank project, where a lookup
    // by name could find nothing.
    const Case cases[] = {
        {0, 0, "template_created=blank", "主运行页面", nullptr},
        {1, 12, "template_created=production_overview", "产线总览（示例）", "Varodir · 产线总览"},
        {2, 15, "template_created=vision_inspection_internal_only", "视觉检测总览", "Varodir · 视觉检测总览"},
        {3, 15, "template_created=machine_control_internal_only", "设备控制总览", "Varodir · 设备控制总览"},
    };
    for (const Case& c : cases) {
        auto hmi = MakeModel();
        hmi->CreateFromTemplate(c.number);
        EXPECT_EQ(hmi->widgets.size(), c.widgets) << c.number;
        EXPECT_TRUE(EndsWith(LastLogLine(), std::string("[INFO] [HmiEditor] ") + c.log)) << LastLogLine();
        EXPECT_EQ(hmi->pages[0].name, c.overview);
        if (c.title != nullptr) {
            EXPECT_EQ(WidgetNamed(*hmi, "页面标题").text, c.title);
        }
        // Holds for the blank project too, where no widgets means the next id is 1; with 15
        // widgets it is 16.
        EXPECT_EQ(hmi->next_widget_id, static_cast<int>(c.widgets) + 1);
    }
}

TEST(Templates, VisionAndMachineControlExtras) {
    auto vision = MakeModel();
    vision->CreateFromTemplate(2);
    EXPECT_EQ(vision->pages[1].name, "检测参数");
    const HmiWidget& live = WidgetNamed(*vision, "视觉实时图");
    EXPECT_EQ(live.type, 13);
    // Id 13 is the first one after the sample's twelve, so the extras are appended and the earlier
    // ids stay as they were. Its top edge at 468 also clears the sample's lowest row on page 1,
    // which ends at 372 + 58 = 430.
    EXPECT_EQ(live.id, 13);
    EXPECT_EQ(live.page_id, 1);
    EXPECT_EQ(live.x, 52.0f);
    EXPECT_EQ(live.y, 468.0f);
    EXPECT_EQ(live.width, 510.0f);
    EXPECT_EQ(live.height, 315.0f);
    EXPECT_EQ(live.foreground, 0xff63c9eeu);
    EXPECT_EQ(live.background, 0xff172635u);
    EXPECT_FALSE(live.follow_theme);
    const HmiWidget& hint = WidgetNamed(*vision, "视觉绑定提示");
    EXPECT_EQ(hint.font_size, 17.0f);
    EXPECT_TRUE(hint.follow_theme) << "a default widget keeps following the theme";
    EXPECT_EQ(WidgetNamed(*vision, "报警摘要").type, 12);

    auto machine = MakeModel();
    machine->CreateFromTemplate(3);
    EXPECT_EQ(machine->pages[1].name, "工艺参数");
    const HmiWidget& start_stop = WidgetNamed(*machine, "本地设备启停");
    EXPECT_EQ(start_stop.text, "内部演示启停");
    EXPECT_EQ(start_stop.click_action, 2);
    EXPECT_EQ(start_stop.click_tag_id, 1);
    const HmiWidget& alarms = WidgetNamed(*machine, "设备报警摘要");
    EXPECT_EQ(alarms.width, 534.0f);
    EXPECT_EQ(alarms.height, 180.0f);
}

// A number outside 0 to 3 still yields a usable project. The newest log line being the sample's
// own shows that no template line was written after it.
TEST(Templates, UnknownNumberGivesSampleWithoutTemplateLogLine) {
    auto hmi = MakeModel();
    hmi->CreateFromTemplate(9);
    EXPECT_EQ(hmi->widgets.size(), 12u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "sample_project_created_internal_only"));
}

TEST(ConfigureCanvas, ResolutionBounds) {
    struct Case {
        float w, h;
        bool accepted;
    };
    // Both limits are inclusive, and each rejected row breaks just one dimension. NaN gets its own
    // row because it compares false with everything, so a check that only asks whether the width
    // is too small or too large would let it through.
    const Case cases[] = {{319, 240, false},     {320, 239, false},
                          {16385, 16384, false}, {320, 240, true},
                          {16384, 16384, true},  {std::numeric_limits<float>::quiet_NaN(), 720, false}};
    for (const Case& c : cases) {
        auto hmi = MakeModel();
        // Starts non-empty so that the accepted cases prove the message is cleared, not merely
        // left alone.
        std::string message = "old";
        EXPECT_EQ(hmi->ConfigureCanvas(c.w, c.h, true, message), c.accepted) << c.w << "x" << c.h;
        if (c.accepted) {
            EXPECT_TRUE(message.empty());
        } else {
            EXPECT_EQ(message, "画布分辨率必须在 320×240 到 16384×16384 之间");
            // A refused size must leave the page at its default width.
            EXPECT_EQ(hmi->pages[0].design_width, 1280.0f);
        }
    }
}

TEST(ConfigureCanvas, ScalesCentresAndClamps) {
    auto hmi = MakeModel();
    HmiWidget widget;
    widget.x = 100;
    widget.y = 40;
    widget.width = 200;
    widget.height = 2;
    widget.font_size = 18;
    widget.border_width = 2;
    widget.corner_radius = 6;
    hmi->widgets.push_back(widget);
    std::string message;

    // Without keeping the ratio, each axis has its own scale: 1920 / 1280 and 1080 / 720 are both
    // 1.5, so x goes from 100 to 150, y from 40 to 60 and the font from 18 to 27.
    ASSERT_TRUE(hmi->ConfigureCanvas(1920, 1080, false, message));
    EXPECT_EQ(hmi->widgets[0].x, 150.0f);
    EXPECT_EQ(hmi->widgets[0].y, 60.0f);
    EXPECT_EQ(hmi->widgets[0].font_size, 27.0f);
    EXPECT_EQ(hmi->pages[0].design_width, 1920.0f);
    EXPECT_FALSE(hmi->pages[0].follow_theme);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HmiEditor] project_canvas_configured=1920x1080"));

    auto tall = MakeModel();
    tall->widgets.push_back(widget);
    // Keeping the ratio uses the smaller scale: 1920 / 1280 = 1.5 against 1200 / 720 = 1.67. The
    // content is then 1080 high, and the 120 pixels left over are split evenly above and below.
    ASSERT_TRUE(tall->ConfigureCanvas(1920, 1200, true, message));
    EXPECT_EQ(tall->widgets[0].x, 150.0f);
    EXPECT_EQ(tall->widgets[0].y, 40.0f * 1.5f + 60.0f) << "centred: 60 pixels down";

    auto shrink = MakeModel();
    shrink->pages[0].design_width = 1280;
    shrink->pages[0].design_height = 960;
    shrink->widgets.push_back(widget);
    // The scale is 0.25 on both axes. The font would become 4.5 and is held at 8, the height would
    // become 0.5 and is held at 1, while the border lands on 0.5.
    ASSERT_TRUE(shrink->ConfigureCanvas(320, 240, true, message));
    EXPECT_EQ(shrink->widgets[0].font_size, 8.0f);
    EXPECT_EQ(shrink->widgets[0].height, 1.0f);
    EXPECT_EQ(shrink->widgets[0].border_width, 0.5f);
}

TEST(ConfigureCanvas, SkipsPopupAndCommonPages) {
    auto hmi = MakeModel();
    hmi->pages[0].popup = true;
    HmiPage common;
    common.id = 2;
    common.common = true;
    hmi->pages.push_back(common);
    HmiWidget widget;
    hmi->widgets.push_back(widget);
    std::string message;
    // With only a popup and a common page there is nothing to convert, so the call fails and the
    // widget keeps its default x of 100.
    EXPECT_FALSE(hmi->ConfigureCanvas(1920, 1080, true, message));
    EXPECT_EQ(message, "工程中没有可配置的普通页面");
    EXPECT_EQ(hmi->widgets[0].x, 100.0f);

    HmiPage normal;
    normal.id = 3;
    normal.design_width = 640;
    normal.design_height = 480;
    hmi->pages.push_back(normal);
    // Read after the refused call, so the expected step of one belongs to the successful
    // conversion alone.
    const auto generation = hmi->edit_generation;
    ASSERT_TRUE(hmi->ConfigureCanvas(1280, 960, true, message));
    EXPECT_EQ(hmi->pages[0].design_width, 1280.0f) << "popup page untouched";
    EXPECT_EQ(hmi->widgets[0].x, 100.0f) << "popup widget untouched";
    EXPECT_EQ(hmi->pages[2].design_width, 1280.0f);
    EXPECT_EQ(hmi->edit_generation, generation + 1);
}

TEST(ConfigureCanvas, RefusesPageWithInvalidDesignSize) {
    auto hmi = MakeModel();
    HmiPage broken;
    broken.id = 2;
    broken.design_width = 0;
    hmi->pages.push_back(broken);
    std::string message;
    // Pages are converted in order and a failure does not roll back the earlier ones, so a caller
    // that sees false may still hold a partly converted project.
    EXPECT_FALSE(hmi->ConfigureCanvas(1920, 1080, true, message));
    EXPECT_EQ(message, "页面设计尺寸无效，无法转换画布");
    EXPECT_EQ(hmi->pages[0].design_width, 1920.0f) << "pages before the broken one stay converted";

    // So small that the scale overflows: as unusable as zero, and no infinity reaches a widget.
    auto tiny = MakeModel();
    // Dividing 1920 by the smallest positive float gives about 1e48, far beyond the float maximum
    // of about 3.4e38, so a check for a size above zero would not be enough.
    tiny->pages[0].design_width = std::numeric_limits<float>::denorm_min();
    tiny->pages[0].design_height = std::numeric_limits<float>::denorm_min();
    tiny->widgets.push_back(HmiWidget());
    EXPECT_FALSE(tiny->ConfigureCanvas(1920, 1080, true, message));
    EXPECT_EQ(message, "页面设计尺寸无效，无法转换画布");
    EXPECT_EQ(tiny->widgets[0].x, 100.0f);
}

TEST(ConfigureCanvas, FarOffWidgetStaysFinite) {
    auto hmi = MakeModel();
    HmiWidget far_off;
    far_off.x = std::numeric_limits<float>::max();
    far_off.y = -std::numeric_limits<float>::max();
    far_off.width = std::numeric_limits<float>::max();
    hmi->widgets.push_back(far_off);
    std::string message;
    ASSERT_TRUE(hmi->ConfigureCanvas(1920, 1080, true, message));
    // Scaling by 1.5 would overflow to infinity; the result is held at the largest finite float
    // instead, with the sign kept for y.
    EXPECT_EQ(hmi->widgets[0].x, std::numeric_limits<float>::max());
    EXPECT_EQ(hmi->widgets[0].y, -std::numeric_limits<float>::max());
    EXPECT_EQ(hmi->widgets[0].width, std::numeric_limits<float>::max());
    hmi->BeginEdit();
    EXPECT_FALSE(hmi->CommitEdit()) << "a quiet frame after the conversion stays quiet";
}
