#pragma once

#include <imgui.h>

#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "model/records/enumerations.h"

// The internal tags a page of faces binds: 1, "温度" at 3, and 2, a text tag reading "批次A".
inline void AddNumberAndTextTags(HmiProjectModel& model) {
    HmiTag number;
    number.id = 1;
    number.name = "温度";
    number.source = kHmiSourceInternal;
    number.value = 3.0;
    HmiTag text = number;
    text.id = 2;
    text.value_type = kHmiValueString;
    text.text_value = "批次A";
    model.tags = {number, text};
}

// The runtime page and the end of its frame, drawn into the current GUI frame.
inline void DrawRuntimePageInFrame(DisplayedProject& project) {
    bool modified = false;
    hmi::DrawRuntimePage(project.model, project.display, project.host, false, modified, false);
    hmi::EndPageFrame(project.model, project.display, project.host);
}

// One frame of the runtime page as the program draws it over the display, in the current GUI
// context: the pointer at `pointer` (away from every widget unless given), its left button down or
// not.
inline void DrawRuntimePageFrame(DisplayedProject& project, ImVec2 pointer = ImVec2(-1000.0f, -1000.0f),
                                 bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    DrawRuntimePageInFrame(project);
    ImGui::Render();
}
