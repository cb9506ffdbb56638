#pragma once

#include <optional>

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// What an open runtime input popup will write to, captured when it opens and compared with a
// fresh capture before the input is written.
struct HmiWriteTarget {
  HmiTag tag;
  std::optional<HmiDevice> device;
  int integer_digits = 0;
  int decimal_digits = 0;

  bool operator==(const HmiWriteTarget&) const = default;
};
