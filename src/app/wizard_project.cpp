#include "app/runtime_hmi.h"
#include "editor/editor_state.h"

// The draft is a separate instance, so a conversion that fails half-way leaves no trace here:
// the old project, its path and its undo history stay, and a later save cannot write a
// half-made project over the old file.
bool RuntimeHmi::CreateProjectOnCanvas(int template_number, float width, float height, bool follow_theme,
                                       std::string& message) {
    RuntimeHmi draft(session_factory);
    // A new project keeps the engineer's colour palette, text labels and last chosen device.
    draft.favorite_colors = favorite_colors;
    draft.text_library = text_library;
    draft.last_device_id = last_device_id;
    draft.CreateFromTemplate(template_number);
    if (!draft.ConfigureCanvas(width, height, follow_theme, message)) return false;

    NewProject();
    ApplySnapshot(draft.CaptureSnapshot());
    next_device_id = draft.next_device_id;
    next_tag_id = draft.next_tag_id;
    next_widget_id = draft.next_widget_id;
    next_page_id = draft.next_page_id;
    next_component_instance_id = draft.next_component_instance_id;
    next_alarm_id = draft.next_alarm_id;
    next_group_id = draft.next_group_id;
    next_visual_master_id = draft.next_visual_master_id;
    next_recipe_id = draft.next_recipe_id;
    next_restricted_macro_id = draft.next_restricted_macro_id;
    current_page_id = draft.current_page_id;
    editor_state->canvas_fit_frames = draft.editor_state->canvas_fit_frames;
    ++edit_generation;
    message.clear();
    return true;
}
