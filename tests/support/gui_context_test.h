#pragma once

#include "support/headless_gui_test.h"
#include "window/appearance_settings.h"

// The headless GUI context, with the process-wide appearance put back afterwards.
class GuiContextTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        saved_appearance_ = AppearanceSettings();
    }

    void TearDown() override {
        AppearanceSettings() = saved_appearance_;
        HeadlessGuiTest::TearDown();
    }

private:
    HmiAppearanceSettings saved_appearance_;
};
