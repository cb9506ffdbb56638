#include "display/alarm_attention.h"

namespace hmi {

bool AlarmNeedsAttention(const HmiAlarmState* state) {
    if (state == nullptr) return true;
    if (!state->data_valid || state->active) return true;
    return state->raise_count > 0 && !state->acknowledged;
}

}  // namespace hmi
