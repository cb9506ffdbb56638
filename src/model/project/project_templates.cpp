/*
 * Fills the model with a blank project, a two-page sample, or one of two templates built on that
 * sample. CreateFromTemplate picks by number and, except for 0, runs CreateSampleProject first,
 * then may rename its pages and append widgets. Widgets refer to tags 1 to 4 and to pages 1 and 2
 * by literal id, so those ids must stay in step. The add helpers return a reference into the
 * widget list that the next append can invalidate, so each widget is finished before another is
 * added.
 */
#include <string>
#include <utility>

#include "model/project/model_log.h"
#include "model/project/project_model.h"

// The sample and template projects use internal tags only, so they run without any PLC.
namespace {

constexpr std::uint32_t kButtonBlue = 0xff196ea6u;
constexpr std::uint32_t kButtonGreen = 0xff217e58u;
constexpr std::uint32_t kButtonRed = 0xff2b39c0u;
constexpr std::uint32_t kPanelBackground = 0xff172635u;

// Writes all three fields each time; callers pass 0 for the target their action does not use.
void SetClickAction(HmiWidget& widget, int action, int tag_id, int page_id) {
    widget.click_action = action;
    widget.click_tag_id = tag_id;
    widget.click_page_id = page_id;
}

// A page button shows its own text, on its own colour, rather than an unbound tag's "关闭".
void ShowPageButton(HmiWidget& button, int page_id, std::uint32_t color) {
    SetClickAction(button, kHmiActionSwitchPage, 0, page_id);
    button.button_action = kHmiActionSwitchPage;
    button.target_page_id = page_id;
    button.background = color;
    button.state_backgrounds[0] = color;
}

// A run toggle shows the tag's state as what a press does next.
void ShowRunToggle(HmiWidget& button, int tag_id, const char* start, const char* stop) {
    SetClickAction(button, kHmiActionToggleValue, tag_id, 0);
    button.tag_id = tag_id;
    button.background = kButtonGreen;
    // Index 0 is the look for the tag off, index 1 for on, so the sample's tag 1, starting at 0.0,
    // gives the start text on green.
    button.state_texts[0] = start;
    button.state_texts[1] = stop;
    button.state_backgrounds[0] = kButtonGreen;
    button.state_backgrounds[1] = kButtonRed;
}

}  // namespace

// The caller chooses the id and next_tag_id is left alone, so the counter must be moved past the
// added tags afterwards. The address comes from the id: tag 3 gets LOCAL3.
void HmiProjectModel::AddSampleTag(int id, std::string name, int value_type, double initial_value, bool writable) {
    HmiTag tag;
    tag.id = id;
    tag.name = std::move(name);
    tag.value_type = value_type;
    tag.writable = writable;
    tag.source = kHmiSourceInternal;
    tag.address = "LOCAL" + std::to_string(id);
    tag.value = initial_value;
    tag.status = "示例内部变量";
    tags.push_back(std::move(tag));
    MarkChanged(MaskOf(RecordCollection::Tags));
}

// Appends a widget under the next free id and returns the stored record for the caller to finish.
// A later append can reallocate the list and leave the reference dangling.
HmiWidget& HmiProjectModel::AddTemplateWidget(int type, int page_id, float x, float y, float width, float height,
                                              std::string name, std::string text) {
    HmiWidget widget;
    widget.id = next_widget_id++;
    widget.type = type;
    widget.page_id = page_id;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.name = std::move(name);
    widget.text = std::move(text);
    widget.follow_theme = false;
    widgets.push_back(std::move(widget));
    MarkChanged(MaskOf(RecordCollection::Widgets));
    return widgets.back();
}

void HmiProjectModel::CreateSampleProject() {
    NewProject();

    // Relies on NewProject leaving a page at index 0; the widgets below and RetitleTemplate
    // address it as id 1.
    pages[0].name = "产线总览（示例）";
    pages[0].follow_theme = false;
    HmiPage settings_page;
    settings_page.id = 2;
    settings_page.name = "参数设置（示例）";
    settings_page.follow_theme = false;
    pages.push_back(std::move(settings_page));
    // Page ids are fixed by hand here, so the counter must be set past the highest, 2, or it could
    // hand out an id already in use. The same holds for tags below, where 5 follows tags 1 to 4.
    next_page_id = 3;

    AddSampleTag(1, "系统运行", 0, 0.0, true);
    AddSampleTag(2, "累计产量", 4, 0.0, false);
    AddSampleTag(3, "合格率", 5, 99.5, false);
    AddSampleTag(4, "检测阈值", 1, 80.0, true);
    next_tag_id = 5;

    // Page 1 spans x 52 to 840: its columns start at 52, 306 and 590, and the last ends at 590 +
    // 250 = 840, as do the clock, 650 + 190, and the note, 52 + 788.
    HmiWidget& title = AddTemplateWidget(kHmiWidgetText, 1, 52, 42, 740, 52, "页面标题", "Varodir · 产线总览");
    title.font_size = 30;
    title.foreground = 0xffffffffu;
    title.background_transparent = true;

    HmiWidget& clock = AddTemplateWidget(kHmiWidgetSystemTime, 1, 650, 96, 190, 25, "系统时间", "系统时间");
    clock.clock_format = "%Y-%m-%d %H:%M:%S";
    clock.font_size = 16;
    clock.background_transparent = true;
    clock.text_align = 2;

    HmiWidget& lamp = AddTemplateWidget(kHmiWidgetLamp, 1, 52, 128, 220, 74, "系统运行状态", "运行状态");
    lamp.tag_id = 1;
    lamp.on_background = 0xff27ae60u;
    lamp.off_background = 0xff394a59u;
    lamp.state_texts[0] = "已停止";
    lamp.state_texts[1] = "运行中";

    HmiWidget& output = AddTemplateWidget(kHmiWidgetNumericDisplay, 1, 306, 128, 250, 74, "累计产量", "累计产量");
    output.tag_id = 2;
    output.font_size = 28;
    output.show_unit = true;
    output.unit = "件";

    HmiWidget& yield = AddTemplateWidget(kHmiWidgetNumericDisplay, 1, 590, 128, 250, 74, "合格率", "合格率");
    yield.tag_id = 3;
    yield.decimal_digits = 1;
    yield.show_unit = true;
    yield.unit = "%";
    yield.font_size = 28;

    HmiWidget& note =
        AddTemplateWidget(kHmiWidgetText, 1, 52, 254, 788, 74, "示例说明",
                          "这是安全的离线示例工程。请在设备管理中新增并核对真实设备、地址和权限后再保存为正式工程。");
    note.font_size = 18;
    note.background_transparent = true;
    note.text_align = 0;

    HmiWidget& open_settings = AddTemplateWidget(kHmiWidgetButton, 1, 52, 372, 220, 58, "打开参数设置", "参数设置");
    ShowPageButton(open_settings, 2, kButtonBlue);
    open_settings.style = 0;

    HmiWidget& toggle_run = AddTemplateWidget(kHmiWidgetButton, 1, 306, 372, 220, 58, "切换示例运行", "切换运行状态");
    ShowRunToggle(toggle_run, 1, "启动示例运行", "停止示例运行");
    toggle_run.style = 1;

    HmiWidget& settings_title = AddTemplateWidget(kHmiWidgetText, 2, 52, 42, 740, 52, "设置标题", "Varodir · 参数设置");
    settings_title.font_size = 30;
    settings_title.background_transparent = true;

    HmiWidget& threshold = AddTemplateWidget(kHmiWidgetNumericDisplay, 2, 52, 136, 300, 70, "检测阈值输入", "检测阈值");
    // Reads and writes the same tag, which was added as writable, so the box shows the value
    // entered in it.
    threshold.tag_id = 4;
    threshold.write_tag_id = 4;
    threshold.access_mode = 2;
    threshold.input_enabled = true;
    threshold.input_keypad = true;
    threshold.show_unit = true;
    threshold.unit = "分";
    threshold.font_size = 26;

    HmiWidget& settings_note = AddTemplateWidget(
        kHmiWidgetText, 2, 52, 244, 760, 68, "设置说明",
        "示例只写入内部变量。正式项目请先使用“设备与数据 → 设备管理”配置通信，并在编译工程通过后再启动通信。");
    settings_note.background_transparent = true;
    settings_note.text_align = 0;

    HmiWidget& back = AddTemplateWidget(kHmiWidgetButton, 2, 52, 350, 220, 58, "返回总览", "返回总览");
    ShowPageButton(back, 1, kButtonBlue);

    current_page_id = 1;
    // Page fields and id counters were set above without MarkChanged, so all collections are
    // marked once here.
    MarkChanged(kAllCollections);
    ++edit_generation;
    LogModelInfo("HmiEditor", "sample_project_created_internal_only");
}

namespace {

// A default widget with the next id; unlike AddTemplateWidget it keeps following the theme
// unless the caller says otherwise.
HmiWidget& AppendDefaultWidget(std::vector<HmiWidget>& widgets, int& next_widget_id, int type, float x, float y,
                               float width, float height, std::string name) {
    // Works on the plain vector, so it marks nothing itself: the caller passes MutableAll(), which
    // marks the blocks, and calls MarkChanged later. The returned reference lasts only until the
    // next append.
    HmiWidget widget;
    widget.id = next_widget_id++;
    widget.type = type;
    widget.page_id = 1;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.name = std::move(name);
    widgets.push_back(std::move(widget));
    return widgets.back();
}

// Pages are matched by id but the heading by widget name, which must equal the one
// CreateSampleProject gives it; otherwise the loop finds nothing and the sample's text stays,
// without an error. The heading on page 2 has another name and keeps its text.
void RetitleTemplate(std::vector<HmiPage>& pages, std::vector<HmiWidget>& widgets, const char* overview_name,
                     const char* parameters_name, const char* title_text) {
    for (HmiPage& page : pages) {
        if (page.id == 1) page.name = overview_name;
        if (page.id == 2) page.name = parameters_name;
    }
    for (HmiWidget& widget : widgets) {
        if (widget.name == "页面标题") widget.text = title_text;
    }
}

}  // namespace

// Number 1 keeps the sample as built. A number outside 0 to 3 also ends with the plain sample, but
// logs no template line.
void HmiProjectModel::CreateFromTemplate(int template_number) {
    if (template_number == 0) {
        NewProject();
        LogModelInfo("HmiEditor", "template_created=blank");
        return;
    }
    CreateSampleProject();
    if (template_number == 1) {
        LogModelInfo("HmiEditor", "template_created=production_overview");
        return;
    }
    if (template_number == 2) {
        RetitleTemplate(pages.MutableAll(), widgets.MutableAll(), "视觉检测总览", "检测参数", "Varodir · 视觉检测总览");
        // The sample's lowest widgets on page 1 end at 372 + 58 = 430, so starting at 468 covers
        // none of them. The bottom edge, 468 + 315 = 783, lines up with the alarm box, 600 + 183.
        HmiWidget& live = AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetVisionDisplay, 52, 468,
                                              510, 315, "视觉实时图");
        live.foreground = 0xff63c9eeu;
        live.background = kPanelBackground;
        live.follow_theme = false;
        live.vision_flow_id = 0;
        live.vision_node_id = 0;
        HmiWidget& hint = AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetText, 590, 490, 250, 90,
                                              "视觉绑定提示");
        hint.text = "视觉实时图：保存工程后在“设备与数据 → 视觉连接”绑定视觉工程，并选择流程和算子图像。";
        hint.font_size = 17;
        hint.background_transparent = true;
        hint.text_align = 0;
        HmiWidget& alarms_box = AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetAlarmBox, 590, 600,
                                                    250, 183, "报警摘要");
        alarms_box.background = kPanelBackground;
        alarms_box.follow_theme = false;
        LogModelInfo("HmiEditor", "template_created=vision_inspection_internal_only");
    } else if (template_number == 3) {
        RetitleTemplate(pages.MutableAll(), widgets.MutableAll(), "设备控制总览", "工艺参数", "Varodir · 设备控制总览");
        HmiWidget& hint =
            AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetText, 52, 468, 788, 70, "设备接线提示");
        hint.text =
            "此模板仅使用内部演示变量。保存后请在设备管理新增 PLC、建立变量，再绑定控件；未通过编译工程不得启动通信。";
        hint.font_size = 18;
        hint.background_transparent = true;
        hint.text_align = 0;
        HmiWidget& start_stop = AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetButton, 52, 570,
                                                    220, 58, "本地设备启停");
        start_stop.text = "内部演示启停";
        // Bound to tag 1 as well, so this button, the sample's own toggle and the lamp share one
        // value.
        ShowRunToggle(start_stop, 1, "启动内部演示", "停止内部演示");
        HmiWidget& alarms_box = AppendDefaultWidget(widgets.MutableAll(), next_widget_id, kHmiWidgetAlarmBox, 306, 570,
                                                    534, 180, "设备报警摘要");
        alarms_box.background = kPanelBackground;
        alarms_box.follow_theme = false;
        LogModelInfo("HmiEditor", "template_created=machine_control_internal_only");
    }
    // Templates 2 and 3 edit pages and widgets after CreateSampleProject has marked its changes,
    // so the marking and the generation step are repeated.
    MarkChanged(kAllCollections);
    ++edit_generation;
}
