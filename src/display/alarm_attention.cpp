#include "display/alarm_attention.h"

namespace hmi {

AlarmAttention AlarmAttentionOf(const HmiAlarmState* state) {
    // Nothing is an alarm before its tag was read.
    if (state == nullptr) return AlarmAttention::AwaitingData;
    if (state->active) return AlarmAttention::Alarm;
    if (!state->data_valid) return AlarmAttention::DataLost;
    return state->raise_count > 0 && !state->acknowledged ? AlarmAttention::Alarm : AlarmAttention::Quiet;
}

}  // namespace hmi
