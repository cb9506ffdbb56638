/*
 * Feeds the rules of widget_state with live data: the tag comes from the display host, the string
 * table and language from the project model.
 */
#include "display/display_host.h"
#include "display/runtime_display.h"
#include "display/widget_state.h"
#include "model/project/project_model.h"

bool hmi::DisplayConditionMet(DisplayHost& host, const HmiWidget& widget) {
    const WidgetCondition condition = DisplayCondition(widget);
    // The null passed for a disabled condition does not fail it, because ConditionMet tests
    // `enabled` before the tag; the lookup is simply saved.
    return ConditionMet(condition, condition.enabled ? host.FindTagToRead(condition.tag_id) : nullptr);
}

bool hmi::InteractionAllowed(DisplayHost& host, const HmiWidget& widget) {
    const WidgetCondition condition = InteractionCondition(widget);
    return ConditionMet(condition, condition.enabled ? host.FindTagToRead(condition.tag_id) : nullptr);
}

std::string hmi::ResolveText(const HmiProjectModel& model, int text_id, const std::string& fallback) {
    return ResolveText(model.localized_texts, model.runtime_language, text_id, fallback);
}

std::string hmi::WidgetText(const HmiProjectModel& model, const HmiWidget& widget) {
    return ResolveText(model, widget.text_resource_id, widget.text);
}
