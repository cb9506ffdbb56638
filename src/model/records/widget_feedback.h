#pragma once

#include <cstdint>
#include <string>

struct HmiWidget;

// Shows `text` on the widget for `duration_ms` from now. `accepted` says the text tells a write
// or command this station took: only under such a text does the note belong that the state is
// local reception and no physical feedback of the device. A refusal, a failure or an unknown
// outcome is never accepted.
void SetWidgetFeedback(HmiWidget& widget, std::string text, bool accepted, std::int64_t duration_ms);
