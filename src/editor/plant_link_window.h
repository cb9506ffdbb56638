#pragma once

#include <future>
#include <string>

class HmiProjectModel;

namespace hmi {

// The window's own fields between frames: the new password until it is sealed, the tag filter and
// a connection test under way with its last answer.
struct PlantLinkWindowState {
    bool open = false;
    std::string password;
    std::string tag_filter;
    std::future<std::pair<bool, std::string>> test;
    std::pair<bool, std::string> test_result;

    // The typed password never stays in memory longer than the frame that sealed it.
    void WipePassword();
};

// The window "厂级发布": where the station publishes for the plant and which values; "测试连接"
// connects with the settings as they stand and leaves at once.
void DrawPlantLinkWindow(HmiProjectModel& model, PlantLinkWindowState& window, bool& modified);

}  // namespace hmi
