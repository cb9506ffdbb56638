#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/address_replace_state.h"

class HmiProjectModel;

// A complete direct address such as D10, HD20, 4X0: white space removed, upper-cased, an area
// (the Modbus notation 0X/1X/3X/4X or a run of letters) and a non-negative decimal number.
bool ParseDirectAddress(std::string_view text, std::string& area, int& number);

namespace hmi {

// The preview of a replacement over the model: every considered widget whose read or write
// address matches, with its planned change and the result of the device's address rules.
// `selected` are the designer's selected widget ids (scope 0).
HmiAddressReplacePreview PreviewAddressReplace(const HmiProjectModel& model, const std::vector<int>& selected,
                                               const HmiAddressReplaceRequest& request);

// The number of entries with the status.
int CountAddressReplaceEntries(const HmiAddressReplacePreview& preview, int status);

}  // namespace hmi
