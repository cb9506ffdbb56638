#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// Event actions: a binding run as a click of a temporary widget when the event may run its
// action; false when the event kind refuses it.
bool RunDeviceEventAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiDevice& device,
                          const HmiMacroStep& binding, const char* label);
bool RunAlarmEventAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiAlarmRule& rule,
                         const HmiMacroStep& binding, const char* label);
bool RunTagChangeAction(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiTag& tag);
bool RunPageEvent(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const HmiPage& page,
                  const HmiMacroStep& binding, const char* label);

}  // namespace hmi
