#pragma once

#include <cstdint>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "window/appearance_settings.h"
#include "window/graphics_device.h"
#include "window/interface_font.h"
#include "xvfb_fixture.h"

// Tests of the real window (800 x 600, the editor's title and class) with its GUI context and
// the interface font, on a private virtual display. The appearance is put back afterwards.
class RealWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    static void SetUpTestSuite() { display_ = new XvfbDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(display_->running()) << "Xvfb did not start";
        saved_appearance_ = AppearanceSettings();
        WindowOptions options;
        options.title = "Varodir · HMI工作台";
        options.class_name = "AI.Rididod.Editor";
        options.rect = WindowRect{0, 0, kWidth, kHeight};
        options.debug_context = debug_context_;
        options.texture_thread = texture_thread_;
        ASSERT_TRUE(device_.Create(options)) << device_.error();
        context_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        font_loaded_ = LoadInterfaceFont();
        device_.InitGui();
    }

    void TearDown() override {
        if (context_ != nullptr) {
            device_.ShutdownGui();
            ImGui::DestroyContext(context_);
        }
        AppearanceSettings() = saved_appearance_;
    }

    // The frame just presented as RGBA bytes, rows from the top (the back buffer keeps it
    // after the swap).
    static std::vector<std::uint8_t> ReadPresentedFrame() {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
        std::vector<std::uint8_t> top_down(raw.size());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&raw[static_cast<std::size_t>(kHeight - 1 - y) * row], row,
                        &top_down[static_cast<std::size_t>(y) * row]);
        return top_down;
    }

    static XvfbDisplay* display_;
    bool debug_context_ = false;  // set by a derived fixture's constructor
    bool texture_thread_ = true;  // likewise
    GraphicsDevice device_;
    ImGuiContext* context_ = nullptr;
    bool font_loaded_ = false;
    HmiAppearanceSettings saved_appearance_;
};

inline XvfbDisplay* RealWindowTest::display_ = nullptr;
