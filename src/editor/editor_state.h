#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/properties/tag_picker.h"
#include "model/records/all_records.h"

struct HmiAddressReplaceState;
struct HmiBatchToolSettings;
struct HmiDevicePanelState;
struct HmiTagPanelState;

namespace hmi {

struct DirectAddressSyncState;
struct PlantLinkWindowState;

// The editor's windows between frames: the designer's selection, view and gesture, the
// property panel, the pickers and each editing window's own fields.
struct EditorState {
    static constexpr int kDesignerDragIdle = -2;

    // ---- Designer ----
    std::vector<int> selected_widget_ids;
    int primary_widget_id = 0;
    std::vector<HmiWidget> clipboard;
    float designer_zoom = 0.0f;
    float designer_pan_x = 20.0f;
    float designer_pan_y = 20.0f;
    int canvas_fit_frames = 3;
    // Where the designer's canvas lay in its last frame, and its size (none before the first): the
    // page a project opens on is rehearsed for it.
    float designer_canvas_x = 0.0f;
    float designer_canvas_y = 0.0f;
    float designer_canvas_width = 0.0f;
    float designer_canvas_height = 0.0f;
    bool designer_show_grid = true;
    bool designer_snap = false;
    int designer_drag_mode = kDesignerDragIdle;
    float designer_drag_start_x = 0.0f;
    float designer_drag_start_y = 0.0f;
    std::vector<HmiWidget> designer_drag_copies;
    int pending_widget_type = -1;
    int pending_vector_symbol = -1;
    // A located widget the canvas scrolls into view on its next frame; 0 none.
    int designer_reveal_widget_id = 0;
    std::string designer_message;
    // Where "插入组件…" places a component file, in page pixels.
    struct {
        float x = 40.0f;
        float y = 40.0f;
    } designer_insert_position;
    int path_editor_widget_id = 0;
    bool preview_window_open = false;

    // ---- Property panel and pickers ----
    bool full_properties_open = false;
    // Raised by the designer (double click, "属性…") to bring the property panel forward.
    bool show_properties = false;
    bool properties_focus_requested = false;
    // The property page (0..3) last shown per widget while the program runs.
    std::map<int, int> property_pages;
    int favorite_color_slot = 0;
    std::string tag_picker_filter;
    int tag_picker_source = 0;
    std::vector<std::size_t> tag_picker_rows;
    TagSearchText tag_picker_search;

    // ---- Alarm rules, macros, vectors, devices and tags ----
    bool show_alarm_rules = false;
    bool alarm_inherit_previous = true;
    bool alarm_bit_address_increment = false;
    bool alarm_threshold_increment = false;
    double alarm_threshold_step = 1.0;
    bool alarm_import_overwrite = false;
    std::string alarm_filter_text;
    int alarm_filter_group = 0;
    int alarm_filter_state = 0;
    int alarm_filter_severity = 0;
    int alarm_sort_mode = 0;
    int alarm_expand_request = 0;
    std::string alarm_editor_message;
    bool show_macros = false;
    std::string macro_message;
    bool show_vector_library = false;
    std::string vector_search;
    int vector_category = 0;
    int vector_selected_symbol = -1;
    std::string vector_message;

    // ---- The editing windows' own state ----
    // Behind pointers, so that a change to one window's state recompiles only that window.
    std::unique_ptr<HmiBatchToolSettings> batch_tools;
    std::unique_ptr<HmiAddressReplaceState> address_replace;
    std::unique_ptr<DirectAddressSyncState> direct_address_sync;
    std::unique_ptr<HmiDevicePanelState> device_panel;
    std::unique_ptr<HmiTagPanelState> tag_panel;
    std::unique_ptr<PlantLinkWindowState> plant_link_window;

    EditorState();
    ~EditorState();
    EditorState(const EditorState&) = delete;
    EditorState& operator=(const EditorState&) = delete;
};

}  // namespace hmi
