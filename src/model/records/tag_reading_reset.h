#pragma once

#include "model/records/tag_record.h"

// What a device tag shows from the moment it is made, read from a file or given a new route until
// its first reading. A tag that holds its own value (internal, vision) keeps the record's default,
// valid; a device tag is never valid before it was read, however it was made.
inline constexpr const char* kTagAwaitingFirstReading = "等待首次读取";

// Forgets what a device tag read (value, validity, status, failures, time stamp), so that it shows
// "等待首次读取" until it is read. A tag of any other source is left alone.
void ForgetTagReading(HmiTag& tag);
