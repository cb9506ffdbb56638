#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/localized_text.h"
#include "model/records/tag_record.h"
#include "model/records/widget_record.h"

namespace hmi {

// One of a widget's two conditions (display, interaction).
struct WidgetCondition {
    bool enabled = false;
    int tag_id = 0;
    int op = 0;  // HmiConditionOperator
    double value = 0.0;
    bool invert = false;
};

WidgetCondition DisplayCondition(const HmiWidget& widget);
WidgetCondition InteractionCondition(const HmiWidget& widget);

// A condition that is off holds. A missing, string, invalid or non-finite tag fails it whatever
// `invert` says; otherwise the operator compares exactly.
bool ConditionMet(const WidgetCondition& condition, const HmiTag* tag);

struct StateColors {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    int index = -1;
    bool unknown = false;
};

inline constexpr std::uint32_t kUnknownStateForeground = 0xFF9E9691u;
inline constexpr std::uint32_t kUnknownStateBackground = 0xFF4A4440u;

// The state a value selects and its colours; the widget's own colours without
// `vector_state_color`, grey "unknown" colours for a value that selects no state.
StateColors EvaluateStateColors(const HmiWidget& widget, double value, bool valid);

// The first string-table entry with the id, in the language (1 English, else Chinese), when that
// text is not empty; the fallback otherwise.
std::string ResolveText(const std::vector<HmiLocalizedText>& texts, int language, int text_id,
                        const std::string& fallback);

}  // namespace hmi
