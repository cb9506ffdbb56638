#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hmi {

// What the last synchronisation left for one direct-address widget: its direct-address fields,
// its tag bindings and where its tags stood, so an unchanged widget is passed over in O(1).
struct DirectAddressFingerprint {
    int widget_id = 0;
    int type = 0;
    bool same_rw = true;
    int access_mode = 0;
    bool input_enabled = false;
    int read_device = 0;
    std::string read_area;
    int read_address = 0;
    int write_device = 0;
    std::string write_area;
    int write_address = 0;
    int direct_type = 0;
    int direct_word_order = -1;
    int tag_id = 0;
    int write_tag_id = 0;
    std::size_t read_tag_position = 0;
    std::size_t write_tag_position = 0;
    std::string read_tag_name;
    std::string write_tag_name;
    std::string read_tag_address;
    std::string write_tag_address;
    int read_word_order = 0;
    int write_word_order = 0;
    bool synced = false;
};

// Per widget position; valid while the widget and tag lists keep their storage and sizes.
struct DirectAddressSyncState {
    std::vector<DirectAddressFingerprint> widgets;
    const void* widget_storage = nullptr;
    std::size_t widget_count = 0;
    const void* tag_storage = nullptr;
    std::size_t tag_count = 0;
    std::size_t device_count = 0;
};

}  // namespace hmi
