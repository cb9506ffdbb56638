#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include "window/interface_font.h"

// A GUI context without a window or renderer, at the workbench's default window size, with the
// interface font: Chinese labels take their real widths.
class InterfaceFontGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440.0f, 920.0f);
        io.DeltaTime = 1.0f / 60.0f;
        ASSERT_TRUE(LoadInterfaceFont());
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }

    void TearDown() override { ImGui::DestroyContext(context_); }

private:
    ImGuiContext* context_ = nullptr;
};
