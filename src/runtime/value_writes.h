#pragma once

#include <cstdint>
#include <string>

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;
struct WriteCompletion;

// Operator writes: checked for role, recipe transfer, field-write approval and running
// communication, then queued; nothing waits for a device. True when taken or queued.
bool WriteTagValue(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int tag_id, double value,
                   bool momentary);
bool WriteTagText(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int tag_id, const std::string& text);
// How long a widget shows its action's outcome.
inline constexpr std::int64_t kWidgetFeedbackMs = 5000;
// Shows a widget action's outcome on the widget for kWidgetFeedbackMs, logs and records it; the
// trace entry ends with `written` (what was written, "tag ← value") when given.
void ShowWidgetFeedback(RuntimeState& state, RuntimeHost& host, HmiWidget& widget, const std::string& text, bool error,
                        const std::string& written = {});
// The log line of a momentary release's completion; called on a lane's thread.
void LogMomentaryRelease(const WriteCompletion& completion);

}  // namespace hmi
