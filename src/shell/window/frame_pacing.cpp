#include "shell/window/frame_pacing.h"

#include <imgui.h>

void FramePacing::Record(bool had_input, bool keep_full_rate, Clock::time_point now)
{
    if (had_input || keep_full_rate)
        last_activity_ = now;
    full_rate_ = keep_full_rate;
}

std::chrono::milliseconds FramePacing::NextWait(Clock::time_point now) const
{
    if (full_rate_ || now - last_activity_ < kActiveSpan)
        return std::chrono::milliseconds(0);
    return kIdleWait;
}

bool FrameHadInput()
{
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f)
        return true;
    for (bool down : io.MouseDown) {
        if (down)
            return true;
    }
    for (bool down : io.KeysDown) {
        if (down)
            return true;
    }
    // A text field that merely holds the focus is not input: a chooser left open with its name
    // field focused is as idle as any other window, and each key wakes the loop at once anyway.
    return !io.InputQueueCharacters.empty();
}
