/*
 * Decides what a widget shows from tag values: whether a condition holds, which state and colours
 * a value selects, and which text applies. The functions keep no state; the caller looks up the
 * tag and passes it in. A condition is first copied out of the widget into a WidgetCondition, so
 * ConditionMet serves display and interaction alike.
 */
#include "display/widget_state.h"

#include <algorithm>
#include <cmath>

#include "model/records/enumerations.h"

namespace hmi {

WidgetCondition DisplayCondition(const HmiWidget& widget) {
    return {widget.display_condition_enabled, widget.display_condition_tag_id, widget.display_condition_operator,
            widget.display_condition_value, widget.display_condition_invert};
}

WidgetCondition InteractionCondition(const HmiWidget& widget) {
    return {widget.interaction_condition_enabled, widget.interaction_condition_tag_id,
            widget.interaction_condition_operator, widget.interaction_condition_value,
            widget.interaction_condition_invert};
}

bool ConditionMet(const WidgetCondition& condition, const HmiTag* tag) {
    if (!condition.enabled) return true;
    // Returning here skips `invert`. Without this, NaN == 5 would be false and an inverted
    // condition would turn it into true.
    if (tag == nullptr || tag->value_type == kHmiValueString || !tag->valid || !std::isfinite(tag->value)) return false;
    const double v = tag->value;
    bool result = false;
    switch (condition.op) {
    case kHmiConditionNonZero: result = v != 0.0; break;
    case kHmiConditionEqual: result = v == condition.value; break;
    case kHmiConditionNotEqual: result = v != condition.value; break;
    case kHmiConditionGreaterEqual: result = v >= condition.value; break;
    case kHmiConditionLessEqual: result = v <= condition.value; break;
    // An unknown operator also fails before `invert` is applied.
    default: return false;
    }
    return condition.invert ? !result : result;
}

StateColors EvaluateStateColors(const HmiWidget& widget, double value, bool valid) {
    StateColors colors{widget.foreground, widget.background, -1, false};
    if (!widget.vector_state_color) return colors;
    int index = -1;
    if (valid && std::isfinite(value)) {
        if (widget.state_mode != 0) {
            const int count = std::clamp(widget.state_count, 2, kHmiStateSlots);
            // With a count of 4, 3.0 selects state 3, while 4.0, 2.5 and -1.0 select none. The
            // range test comes before the cast, which is undefined for doubles too large for int.
            if (value >= 0.0 && value < count && value == std::floor(value)) index = static_cast<int>(value);
        } else {
            // Here a negative value or a fraction such as 0.5 also counts as state 1.
            index = value != 0.0 ? 1 : 0;
        }
    }
    if (index < 0) return {kUnknownStateForeground, kUnknownStateBackground, -1, true};
    const auto slot = static_cast<std::size_t>(index);
    return {widget.state_foregrounds[slot], widget.state_backgrounds[slot], index, false};
}

std::string ResolveText(const std::vector<HmiLocalizedText>& texts, int language, int text_id,
                        const std::string& fallback) {
    if (text_id <= 0) return fallback;
    const auto entry =
        std::find_if(texts.begin(), texts.end(), [&](const HmiLocalizedText& t) { return t.id == text_id; });
    if (entry == texts.end()) return fallback;
    const std::string& text = language == 1 ? entry->english : entry->chinese;
    return text.empty() ? fallback : text;
}

}  // namespace hmi
