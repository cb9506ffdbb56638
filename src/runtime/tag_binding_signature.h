#pragma once

#include <string>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// One text naming everything that decides where and how the tag is read and written: source,
// device, address, types, scaling, the device's protocol and endpoint, symbol, array index and
// native route. A recipe item or a trend sample keeps it to notice a later change; the
// comparison is a plain byte comparison. Changes nothing.
std::string TagBindingSignature(const HmiTag& tag, const std::vector<HmiDevice>& devices,
                                const std::string& bound_vision_project);
