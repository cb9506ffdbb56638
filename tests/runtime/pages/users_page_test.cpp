#include <gtest/gtest.h>
#include <imgui.h>

#include "runtime/access_page.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "support/gui_context_test.h"

namespace {

class UsersPage : public GuiContextTest, protected RuntimeFixture {
protected:
    void Frame() {
        bool modified = false;
        ImGui::NewFrame();
        hmi::DrawAccess(state, host, modified);
        ImGui::Render();
    }

    void LoadProjectWithIdleMinutes(int minutes) {
        HmiAccessConfig access;
        access.idle_minutes = minutes;
        state.access_session.ApplyConfig(access);
    }
};

// "应用退出时间" writes the field into the project, so the field must show the project's value.
TEST_F(UsersPage, IdleLogoutFieldShowsTheProjectsSettingWhenOpenedAndWhenTheProjectChanges) {
    LoadProjectWithIdleMinutes(30);
    Frame();
    state.login_prompt_requested = true;
    Frame();
    EXPECT_EQ(state.access_page.idle_minutes, 30);

    // An edit not yet applied stays while the page is open and the project stays.
    state.access_page.idle_minutes = 7;
    Frame();
    EXPECT_EQ(state.access_page.idle_minutes, 7);

    // Another project while the page is open.
    LoadProjectWithIdleMinutes(45);
    Frame();
    EXPECT_EQ(state.access_page.idle_minutes, 45);

    // Closed and opened again (for example as the login prompt of a refused command).
    state.access_page.idle_minutes = 7;
    state.login_prompt_requested = false;
    Frame();
    state.login_prompt_requested = true;
    Frame();
    EXPECT_EQ(state.access_page.idle_minutes, 45);
}

}  // namespace
