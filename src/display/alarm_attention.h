#pragma once

#include "runtime/alarm_runtime.h"

namespace hmi {

// Whether the status ribbon counts an alarm rule: no live state yet, invalid data, active, or
// raised and not acknowledged.
bool AlarmNeedsAttention(const HmiAlarmState* state);

}  // namespace hmi
