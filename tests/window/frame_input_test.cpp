#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "support/headless_gui_test.h"
#include "window/frame_pacing.h"

namespace {

class FrameInputTest : public HeadlessGuiTest {
protected:
    // One frame with a focused text field, as a file chooser shows it; answers what the frame
    // counted as input, asked right after the new frame as the frame loops ask.
    bool Frame() {
        ImGui::NewFrame();
        const bool had_input = FrameHadInput();
        ImGui::Begin("chooser");
        if (ImGui::GetFrameCount() == 1) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##file_name", &name_);
        field_active_ = ImGui::IsItemActive();
        ImGui::End();
        ImGui::Render();
        return had_input;
    }

    std::string name_;
    bool field_active_ = false;
};

TEST_F(FrameInputTest, AFocusedTextFieldAloneIsIdleButTypingMouseAndKeysAreInput) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(600.0f, 500.0f);
    Frame();
    Frame();
    ASSERT_TRUE(field_active_) << "the field did not take the focus";
    EXPECT_FALSE(Frame());

    io.AddInputCharacter('a');
    EXPECT_TRUE(Frame());
    EXPECT_EQ(name_, "a");
    EXPECT_FALSE(Frame());

    io.MousePos = ImVec2(610.0f, 505.0f);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(Frame());

    io.MouseDown[ImGuiMouseButton_Left] = true;
    EXPECT_TRUE(Frame());
    io.MouseDown[ImGuiMouseButton_Left] = false;
    Frame();
    EXPECT_FALSE(Frame());

    // A key held (the window library's key codes index KeysDown; 'S' is the letter S).
    io.KeysDown['S'] = true;
    EXPECT_TRUE(Frame());
    io.KeysDown['S'] = false;
    EXPECT_FALSE(Frame());

    io.MouseWheel = 1.0f;
    EXPECT_TRUE(Frame());
}

}  // namespace
