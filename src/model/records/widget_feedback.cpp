/*
 * Stores a feedback text with its verdict and expiry, replacing any earlier one.
 */
#include "model/records/widget_feedback.h"

#include <utility>

#include "model/records/widget_record.h"
#include "platform/monotonic_clock.h"

void SetWidgetFeedback(HmiWidget& widget, std::string text, bool accepted, std::int64_t duration_ms) {
    widget.feedback_text = std::move(text);
    widget.feedback_accepted = accepted;
    // The deadline is on the monotonic clock, so compare it with that clock, not wall time.
    widget.feedback_until_ms = static_cast<std::int64_t>(hmi::platform::MonotonicMilliseconds()) + duration_ms;
}
