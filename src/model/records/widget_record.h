#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/custom_path.h"
#include "model/records/widget_states.h"
#include "model/records/write_target.h"

struct HmiMasterAppearance;

// One record for all sixteen widget kinds. Equality compares every field, runtime ones included.
struct HmiWidget {
    // Runtime: a text kept by the runtime display.
    std::string runtime_text;
    int id = 1;
    int page_id = 1;
    int type = 1;
    std::string name = "数值显示1";
    std::string text = "数值";
    std::string clock_format = "%Y-%m-%d %H:%M:%S";
    int text_resource_id = 0;
    bool display_condition_enabled = false;
    int display_condition_tag_id = 0;
    int display_condition_operator = 0;
    double display_condition_value = 1.0;
    bool display_condition_invert = false;
    bool interaction_condition_enabled = false;
    int interaction_condition_tag_id = 0;
    int interaction_condition_operator = 0;
    double interaction_condition_value = 1.0;
    bool interaction_condition_invert = false;
    int tag_id = 0;
    int write_tag_id = 0;
    bool direct_address = false;
    bool same_rw = true;
    int access_mode = 0;
    int read_device = 0;
    std::string read_area = "D";
    int read_address = 0;
    int write_device = 0;
    std::string write_area = "D";
    int write_address = 0;
    int direct_type = 1;
    int direct_word_order = -1;
    int vision_source = 0;
    int vision_flow_id = 0;
    int vision_node_id = 0;
    int vision_run_display = 2;
    std::string vision_start_text = "启动视觉";
    std::string vision_stop_text = "停止视觉";
    int vision_start_text_resource_id = 0;
    int vision_stop_text_resource_id = 0;
    int style = 0;
    int button_face_style = 0;
    int lamp_face_style = 0;
    int data_face_style = 0;
    int meter_face_style = 0;
    int alarm_face_style = 0;
    int text_align = 1;
    int group_id = 0;
    std::uint32_t on_background = 0xff27ae60u;
    std::uint32_t off_background = 0xff394a59u;
    int state_mode = 0;
    int button_action = 2;
    int target_page_id = 0;
    int click_action = -1;
    int click_tag_id = 0;
    double click_value = 1.0;
    int click_page_id = 0;
    int click_alarm_id = 0;
    int click_macro_id = 0;
    std::string component_source;
    int component_instance_id = 0;
    int component_slot = -1;
    int component_appearance_overrides = 0;
    int state_count = 2;
    HmiStateTexts state_texts = DefaultStateTexts();
    HmiStateColors state_foregrounds = DefaultStateForegrounds();
    HmiStateColors state_backgrounds = DefaultStateBackgrounds();
    std::string image_path;
    int image_mode = 0;
    int vector_symbol = -1;
    float vector_angle = 0.0f;
    float vector_stroke = 2.0f;
    bool vector_fill = false;
    bool vector_aspect = true;
    bool vector_flip_x = false;
    bool vector_flip_y = false;
    std::vector<float> vector_dash_pattern;
    float vector_dash_offset = 0.0f;
    bool vector_state_color = false;
    int animation_mode = 0;
    int animation_period_ms = 1000;
    bool animation_reverse = false;
    bool animation_always = false;
    HmiCustomPath custom_path;
    int vector_master_id = 0;
    bool show_unit = false;
    std::string unit;
    bool input_enabled = false;
    bool input_keypad = false;
    // Runtime state of the input popup and the action feedback, owned by the runtime display.
    HmiWriteTarget write_target;
    std::string edit_text;
    std::string input_message;
    std::string feedback_text;
    std::int64_t feedback_until_ms = 0;
    bool feedback_accepted = false;  // set with the text (SetWidgetFeedback)
    bool input_open = false;
    bool input_ready = false;
    std::string edit_number;
    bool state_display = false;
    bool background_transparent = false;
    bool follow_theme = true;
    int integer_digits = 6;
    int decimal_digits = 0;
    std::string font_family = "默认字体";
    float font_size = 18.0f;
    float border_width = 1.0f;
    float corner_radius = 6.0f;
    float alarm_header_font_size = 16.0f;
    float alarm_item_font_size = 15.0f;
    std::uint32_t alarm_header_color = 0xffffb82eu;
    std::uint32_t alarm_item_color = 0xffffffffu;
    float x = 100.0f;
    float y = 100.0f;
    float width = 180.0f;
    float height = 56.0f;
    std::uint32_t foreground = 0xffffffffu;
    std::uint32_t background = 0xff17283du;
    double minimum = 0.0;
    double maximum = 100.0;
    bool locked = false;
    int required_role = 1;

    // The widget can write a value: an input, a button or a switch, or any widget with input or a
    // write access mode, except a picture. Defined with the project checks.
    bool WritesValue() const;
    // Copies the vector look a visual master governs into the widget's own fields.
    void ApplyAppearance(const HmiMasterAppearance& appearance);

    bool operator==(const HmiWidget&) const = default;
};
