/*
 * Clears a device tag's reading only; text_value, elapsed times and last_command_id stay as they
 * were.
 */
#include "model/records/tag_reading_reset.h"

#include "model/records/enumerations.h"

void ForgetTagReading(HmiTag& tag) {
    if (tag.source != kHmiSourceDevice) return;
    tag.value = 0.0;
    tag.valid = false;
    tag.status = kTagAwaitingFirstReading;
    tag.failures = 0;
    tag.updated_ns = 0;
}
