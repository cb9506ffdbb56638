#pragma once

#include <string>
#include <vector>

// One hit of the address find-and-replace window.
struct HmiAddressMatch {
    int widget_id = 0;
    int tag_id = 0;
    std::string field;
    std::string before;
    std::string after;
};

struct HmiAddressReplaceState {
    bool open = false;
    std::string find_text;
    std::string replace_text;
    std::vector<HmiAddressMatch> results;
};
