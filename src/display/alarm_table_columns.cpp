/*
 * Settles the column widths in two passes: the columns beside the message start at their designed
 * width or their minimum, whichever is larger, and give some back if the message would fall below
 * its minimum.
 */
#include "display/alarm_table_columns.h"

#include <algorithm>

namespace hmi {

AlarmColumnWidths LayOutAlarmColumns(float available, const AlarmColumnWidths& designed,
                                     const AlarmColumnWidths& minimum) {
    AlarmColumnWidths widths{};
    float others = 0.0f;
    float room = 0.0f;
    for (int i = 0; i < 5; ++i) {
        if (i == kAlarmMessageColumn) continue;
        widths[i] = std::max(designed[i], minimum[i]);
        others += widths[i];
        room += widths[i] - minimum[i];
    }
    const float message_minimum = minimum[kAlarmMessageColumn];
    const float short_by = others + message_minimum - available;
    if (short_by > 0.0f) {
        // If 30 pixels are missing and the columns have 60 to spare, each gives up half of its
        // excess. The cap at 1 stops them at their minimum, and the test avoids dividing by zero.
        const float share = room > 0.0f ? std::min(short_by / room, 1.0f) : 0.0f;
        others = 0.0f;
        for (int i = 0; i < 5; ++i) {
            if (i == kAlarmMessageColumn) continue;
            widths[i] -= share * (widths[i] - minimum[i]);
            others += widths[i];
        }
    }
    widths[kAlarmMessageColumn] = std::max(available - others, message_minimum);
    return widths;
}

}  // namespace hmi
