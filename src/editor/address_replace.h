#pragma once

#include <vector>

#include "editor/address_replace_state.h"

class HmiProjectModel;

namespace hmi {

// The preview of a replacement over the model: every considered widget whose read or write
// address matches, with its planned change and the result of the device's address rules.
// `selected` are the designer's selected widget ids (scope 0).
HmiAddressReplacePreview PreviewAddressReplace(const HmiProjectModel& model, const std::vector<int>& selected,
                                               const HmiAddressReplaceRequest& request);

// The number of entries with the status.
int CountAddressReplaceEntries(const HmiAddressReplacePreview& preview, int status);

}  // namespace hmi
