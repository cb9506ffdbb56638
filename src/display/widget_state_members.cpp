#include "app/runtime_hmi.h"
#include "display/widget_state.h"

bool RuntimeHmi::DisplayConditionMet(const HmiWidget& widget) {
  const hmi::WidgetCondition condition = hmi::DisplayCondition(widget);
  return hmi::ConditionMet(condition, condition.enabled ? FindTagToRead(condition.tag_id) : nullptr);
}

bool RuntimeHmi::InteractionAllowed(const HmiWidget& widget) {
  const hmi::WidgetCondition condition = hmi::InteractionCondition(widget);
  return hmi::ConditionMet(condition, condition.enabled ? FindTagToRead(condition.tag_id) : nullptr);
}

std::string RuntimeHmi::ResolveText(int text_id, const std::string& fallback) const {
  return hmi::ResolveText(localized_texts, runtime_language, text_id, fallback);
}

std::string RuntimeHmi::WidgetText(const HmiWidget& widget) const {
  return ResolveText(widget.text_resource_id, widget.text);
}
