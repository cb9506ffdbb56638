#pragma once

#include <cstdlib>
#include <filesystem>

#include <imgui.h>

#include "model/project/project_model_test_support.h"
#include "support/gui_context_test.h"
#include "support/scratch_folder.h"
#include "vision/vision_state.h"

// A GUI context without a window or renderer, the project model with the vision link's state the
// project check reads, and the process-wide appearance put back afterwards.
class ShellWindowTest : public GuiContextTest {
protected:
    template <typename Draw>
    void Frame(Draw draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    TestProjectModel model;
    hmi::VisionState vision;
};
