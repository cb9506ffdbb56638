#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/widget_record.h"

// What the window "查找/替换地址" is asked to do.
struct HmiAddressReplaceRequest {
    int scope = 0;          // 0 selected widgets of the current page, 1 the current page, 2 the project
    int endpoint = 0;       // 0 read and write, 1 read only, 2 write only
    int device_filter = 0;  // 0 all devices, else a device id
    std::string find_text;
    std::string replace_text;

    bool operator==(const HmiAddressReplaceRequest&) const = default;
};

// One matching widget of a preview.
struct HmiAddressReplaceEntry {
    static constexpr int kReplaceable = 0;
    static constexpr int kSkipped = 1;
    static constexpr int kInvalid = 2;

    HmiWidget before;
    HmiWidget after;
    int status = kReplaceable;
    std::string endpoint_label;
    std::string message;

    bool operator==(const HmiAddressReplaceEntry&) const = default;
};

// A preview: the request, the model generation and the devices it was made from, and what each
// matching widget would become.
struct HmiAddressReplacePreview {
    HmiAddressReplaceRequest request;
    std::uint64_t generation = 0;
    std::vector<HmiAddressReplaceEntry> entries;
    std::vector<HmiDevice> devices;
    std::string error;

    bool operator==(const HmiAddressReplacePreview&) const = default;
};

struct HmiAddressReplaceState {
    bool open = false;
    bool was_open = false;
    HmiAddressReplaceRequest request;
    HmiAddressReplacePreview preview;
    bool preview_shown = false;
    bool confirm_shown = false;
    std::string message;
};
