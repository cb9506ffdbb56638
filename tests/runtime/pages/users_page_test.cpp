#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "comm/device_session.h"
#include "support/gui_context_test.h"

namespace {

class UsersPage : public GuiContextTest {
protected:
    void SetUp() override
    {
        GuiContextTest::SetUp();
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    }

    void Frame()
    {
        bool modified = false;
        ImGui::NewFrame();
        hmi->DrawAccess(modified);
        ImGui::Render();
    }

    void LoadProjectWithIdleMinutes(int minutes)
    {
        HmiAccessConfig access;
        access.idle_minutes = minutes;
        hmi->runtime_state->access_session.ApplyConfig(access);
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

// "应用退出时间" writes the field into the project, so the field must show the project's value.
TEST_F(UsersPage, IdleLogoutFieldShowsTheProjectsSettingWhenOpenedAndWhenTheProjectChanges)
{
    LoadProjectWithIdleMinutes(30);
    Frame();
    hmi->runtime_state->login_prompt_requested = true;
    Frame();
    EXPECT_EQ(hmi->runtime_state->access_page.idle_minutes, 30);

    // An edit not yet applied stays while the page is open and the project stays.
    hmi->runtime_state->access_page.idle_minutes = 7;
    Frame();
    EXPECT_EQ(hmi->runtime_state->access_page.idle_minutes, 7);

    // Another project while the page is open.
    LoadProjectWithIdleMinutes(45);
    Frame();
    EXPECT_EQ(hmi->runtime_state->access_page.idle_minutes, 45);

    // Closed and opened again (for example as the login prompt of a refused command).
    hmi->runtime_state->access_page.idle_minutes = 7;
    hmi->runtime_state->login_prompt_requested = false;
    Frame();
    hmi->runtime_state->login_prompt_requested = true;
    Frame();
    EXPECT_EQ(hmi->runtime_state->access_page.idle_minutes, 45);
}

}  // namespace
