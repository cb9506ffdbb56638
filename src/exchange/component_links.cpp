/*
 * Decides which linked widgets can take a component's look, and copies that look across group by
 * group. The link is positional: a widget's slot is an index into the component's widget list, and
 * the types must agree as well. MeasureLinkImpact applies that test across a project and only
 * counts, while ApplyLinkedAppearance does the copying and makes no such test itself, so its
 * caller has to pair the right widgets.
 */
#include "exchange/component_links.h"

#include <bit>

void ApplyLinkedAppearance(HmiWidget& instance, const HmiWidget& source) {
    // A set bit means the group stays local. With a mask of 5 (text 1 + graphics 4) only colours,
    // font and display are copied; with 0 all five groups are.
    const int held = instance.component_appearance_overrides;
    if ((held & kHmiAppearanceText) == 0) {
        instance.text = source.text;
        // String ids are copied unmapped, here and for the two vision texts, so the source must
        // already carry ids that are valid in the instance's own string table.
        instance.text_resource_id = source.text_resource_id;
        instance.vision_start_text = source.vision_start_text;
        instance.vision_stop_text = source.vision_stop_text;
        instance.vision_start_text_resource_id = source.vision_start_text_resource_id;
        instance.vision_stop_text_resource_id = source.vision_stop_text_resource_id;
    }
    if ((held & kHmiAppearanceColors) == 0) {
        instance.on_background = source.on_background;
        instance.off_background = source.off_background;
        instance.state_foregrounds = source.state_foregrounds;
        instance.state_backgrounds = source.state_backgrounds;
        instance.foreground = source.foreground;
        instance.background = source.background;
        instance.alarm_header_color = source.alarm_header_color;
        instance.alarm_item_color = source.alarm_item_color;
        instance.background_transparent = source.background_transparent;
        instance.follow_theme = source.follow_theme;
    }
    if ((held & kHmiAppearanceGraphics) == 0) {
        instance.image_path = source.image_path;
        instance.image_mode = source.image_mode;
        instance.vector_symbol = source.vector_symbol;
        instance.vector_angle = source.vector_angle;
        instance.vector_stroke = source.vector_stroke;
        instance.vector_fill = source.vector_fill;
        instance.vector_aspect = source.vector_aspect;
        instance.vector_flip_x = source.vector_flip_x;
        instance.vector_flip_y = source.vector_flip_y;
        instance.vector_dash_pattern = source.vector_dash_pattern;
        instance.vector_dash_offset = source.vector_dash_offset;
        instance.vector_state_color = source.vector_state_color;
        instance.animation_mode = source.animation_mode;
        instance.animation_period_ms = source.animation_period_ms;
        instance.animation_reverse = source.animation_reverse;
        instance.animation_always = source.animation_always;
        instance.custom_path = source.custom_path;
        // Reset rather than copied: the source's id is not carried over, and one the instance had
        // is dropped along with its old graphics.
        instance.vector_master_id = 0;
    }
    if ((held & kHmiAppearanceFont) == 0) {
        instance.style = source.style;
        instance.text_align = source.text_align;
        instance.font_family = source.font_family;
        instance.font_size = source.font_size;
        instance.border_width = source.border_width;
        instance.corner_radius = source.corner_radius;
        instance.alarm_header_font_size = source.alarm_header_font_size;
        instance.alarm_item_font_size = source.alarm_item_font_size;
    }
    if ((held & kHmiAppearanceDisplay) == 0) {
        instance.vision_run_display = source.vision_run_display;
        instance.state_mode = source.state_mode;
        instance.state_count = source.state_count;
        instance.state_texts = source.state_texts;
        instance.state_display = source.state_display;
        instance.show_unit = source.show_unit;
        instance.unit = source.unit;
    }
}

bool IsSyncableLink(const HmiWidget& instance, const std::vector<HmiWidget>& component) {
    // The order matters: the sign test comes before the cast, which would turn -1 into a huge
    // index, and the range test before the element access. A component of three widgets accepts
    // slots 0 to 2.
    return instance.component_slot >= 0 && static_cast<std::size_t>(instance.component_slot) < component.size() &&
           component[static_cast<std::size_t>(instance.component_slot)].type == instance.type;
}

HmiLinkImpact MeasureLinkImpact(const std::vector<HmiWidget>& project, const std::string& name,
                                const std::vector<HmiWidget>& component) {
    HmiLinkImpact impact;
    for (const HmiWidget& widget : project) {
        // Unlinked widgets have an empty source, so without the second test an empty name would
        // count every one of them as linked.
        if (widget.component_source != name || name.empty()) continue;
        ++impact.linked;
        if (!IsSyncableLink(widget, component)) {
            ++impact.skipped;
            continue;
        }
        ++impact.syncable;
        // Counts groups, not widgets: a mask of 5 adds 2. The 31 keeps just the five group bits
        // (1+2+4+8+16), so a stray higher bit cannot inflate the total.
        impact.held += std::popcount(static_cast<unsigned>(widget.component_appearance_overrides & 31));
    }
    return impact;
}
