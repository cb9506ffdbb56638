#pragma once

#include <vector>

#include "model/records/tag_record.h"

// The runtime's tag look-up: the first tag in list order with the id, or null. The pointer
// stays valid until the tag list changes.
const HmiTag* FindTag(const std::vector<HmiTag>& tags, int id);
HmiTag* FindTag(std::vector<HmiTag>& tags, int id);
