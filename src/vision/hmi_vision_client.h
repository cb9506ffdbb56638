#pragma once

#include <filesystem>
#include <string>

#include "vision/vision_snapshot.h"

class RuntimeHmi;


// The workbench's side of the link to the vision program, as far as the shell relies on it:
// the "启用视觉联动" switch and the vision directory of "hmi_settings.ini" [Vision], the status
// text, the per-frame tick and the window "视觉连接". No channel to the vision program is open,
// so every command is refused with the status text saying so. GUI thread only.
class HmiVisionClient {
public:
    HmiVisionClient(RuntimeHmi& hmi, const std::filesystem::path& program_folder,
                    const std::filesystem::path& data_folder, bool self_test, bool link_test);

    // Once per frame, after the project hand-over and before the auto-start.
    void Tick(bool window_visible);

    // An HmiVisionAction to one flow, or to kHmiAllVisionFlows. True when the command was queued.
    bool SendCommand(int action, int flow);

    // The window "视觉连接", while its open flag is set.
    void DrawLinkPanel(bool editor, bool& changed);

    bool enabled = true;
    bool link_panel_open = false;
    std::string status_text;
    std::filesystem::path directory;

private:
    RuntimeHmi& hmi_;
};
