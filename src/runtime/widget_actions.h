#pragma once

#include "model/project/project_model.h"
#include "runtime/widget_action_outcome.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// Widget actions: a widget's click action with what it came to, the older navigation setting of
// buttons, the page permission rule and the run requests.
ActionOutcome RunWidgetActionOutcome(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget,
                                     bool pressed, bool released, bool commit);
// False only when the widget has no click action.
bool RunWidgetAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget, bool pressed,
                     bool released, bool commit);
bool RunNavigationButton(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int widget_id);
bool CanOpenPage(const RuntimeState& state, const HmiPage& page);
bool RequestRunStartStop(RuntimeState& state, RuntimeHost& host, HmiWidget& widget, bool start);

}  // namespace hmi
