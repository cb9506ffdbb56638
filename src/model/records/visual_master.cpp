/*
 * Checks visual masters and moves their look between a master and a widget. ExtractAppearance
 * reads the widget's fields into an appearance and ApplyAppearance writes the same fields back, so
 * the two lists must stay in step: a field missing from one would be lost on the way. Neither copy
 * validates; IsValid is a separate call.
 */
#include "model/records/visual_master.h"

#include <algorithm>
#include <cmath>

#include "model/records/widget_record.h"

bool HmiMasterAppearance::IsValid() const {
    // The limit counts bytes, not characters, so Chinese text in UTF-8 reaches it at about 85
    // characters.
    const bool texts_fit =
        std::all_of(state_texts.begin(), state_texts.end(), [](const std::string& t) { return t.size() <= 256; });
    return symbol >= 0 && symbol <= 24 && std::isfinite(angle) && std::fabs(angle) <= 360.0f && std::isfinite(stroke) &&
           stroke >= 0.01f && stroke <= 12.0f && (state_mode == 0 || state_mode == 1) && state_count >= 2 &&
           state_count <= kHmiStateSlots && animation_mode >= 0 && animation_mode <= 2 && animation_period_ms >= 100 &&
           animation_period_ms <= 60000 && path.IsValid() && texts_fit;
}

bool IsValidMasterName(const std::string& name) {
    if (name.empty() || name.size() > 120) return false;
    bool has_visible = false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes of 128 and up are negative and would be refused as
        // control bytes without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) return false;
        // Control bytes have already returned, so blank is the only invisible byte left to rule
        // out here; a name of three blanks fails.
        if (byte != ' ') has_visible = true;
    }
    return has_visible;
}

HmiMasterAppearance ExtractAppearance(const HmiWidget& widget) {
    HmiMasterAppearance a;
    // A widget's vector_symbol defaults to -1, which is copied as it is; the resulting appearance
    // then fails IsValid, which wants 0 to 24.
    a.symbol = widget.vector_symbol;
    a.angle = widget.vector_angle;
    a.stroke = widget.vector_stroke;
    a.fill = widget.vector_fill;
    a.aspect = widget.vector_aspect;
    a.flip_x = widget.vector_flip_x;
    a.flip_y = widget.vector_flip_y;
    a.state_color = widget.vector_state_color;
    a.follow_theme = widget.follow_theme;
    a.foreground = widget.foreground;
    a.background = widget.background;
    a.state_mode = widget.state_mode;
    a.state_count = widget.state_count;
    a.state_texts = widget.state_texts;
    a.state_foregrounds = widget.state_foregrounds;
    a.state_backgrounds = widget.state_backgrounds;
    a.animation_mode = widget.animation_mode;
    a.animation_period_ms = widget.animation_period_ms;
    a.animation_reverse = widget.animation_reverse;
    a.animation_always = widget.animation_always;
    a.path = widget.custom_path;
    return a;
}

// Overwrites the listed fields only: the dash pattern, the on and off backgrounds and
// vector_master_id keep their values. Colours, theme and state settings are the widget's general
// ones, not separate vector copies.
void HmiWidget::ApplyAppearance(const HmiMasterAppearance& a) {
    vector_symbol = a.symbol;
    vector_angle = a.angle;
    vector_stroke = a.stroke;
    vector_fill = a.fill;
    vector_aspect = a.aspect;
    vector_flip_x = a.flip_x;
    vector_flip_y = a.flip_y;
    vector_state_color = a.state_color;
    follow_theme = a.follow_theme;
    foreground = a.foreground;
    background = a.background;
    state_mode = a.state_mode;
    state_count = a.state_count;
    state_texts = a.state_texts;
    state_foregrounds = a.state_foregrounds;
    state_backgrounds = a.state_backgrounds;
    animation_mode = a.animation_mode;
    animation_period_ms = a.animation_period_ms;
    animation_reverse = a.animation_reverse;
    animation_always = a.animation_always;
    custom_path = a.path;
}
