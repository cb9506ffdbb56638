#pragma once

class RuntimeHmi;
struct HmiWidget;

namespace hmi {

// What one click action came to. Callers that report on several actions (a macro, a page
// event) need to tell an action carried out from one that refused itself.
enum class ActionOutcome { NotConfigured, Done, Refused };

ActionOutcome RunWidgetActionOutcome(RuntimeHmi& hmi, HmiWidget& widget, bool pressed, bool released, bool commit);

}  // namespace hmi
