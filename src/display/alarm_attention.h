#pragma once

#include "runtime/alarm_runtime.h"

namespace hmi {

// What the status ribbon makes of an alarm rule, in the words of its alarm table row: nothing
// read yet ("等待数据"), data lost while not alarming ("数据失效"), an alarm (active, or raised
// and not acknowledged), or quiet.
enum class AlarmAttention { Quiet, AwaitingData, DataLost, Alarm };

AlarmAttention AlarmAttentionOf(const HmiAlarmState* state);

}  // namespace hmi
