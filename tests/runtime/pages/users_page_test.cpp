#include <gtest/gtest.h>
#include <imgui.h>

#include <future>
#include <string>

#include "runtime/access_page.h"
#include "runtime/password_key.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "support/gui_context_test.h"
#include "support/pointer_driver.h"

namespace {

class UsersPage : public GuiContextTest, protected RuntimeFixture {
protected:
    void Frame() {
        bool modified = false;
        ImGui::NewFrame();
        hmi::DrawAccess(state, host, modified);
        ImGui::Render();
    }

    // The page's text of one frame, as the GUI library logs it.
    std::string ShownText() {
        static std::string text;
        text.clear();
        ImGui::GetIO().SetClipboardTextFn = [](void*, const char* logged) { text += logged; };
        bool modified = false;
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        hmi::DrawAccess(state, host, modified);
        ImGui::LogFinish();
        ImGui::Render();
        return text;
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

// The first line says who is logged in and what the session may do, as it is.
TEST_F(UsersPage, TheSessionLineShowsTheSessionAsItIs) {
    state.login_prompt_requested = true;
    struct Case {
        bool enabled;
        const char* user;
        int role;
        const char* line;
    };
    const Case cases[] = {
        {false, "", 3, "当前：未登录 · 权限未启用，所有人均可编辑和写入"},
        {true, "", 3, "当前：未登录 · 只读"},
        {true, "张工", 2, "当前：张工 · 工程师"},
        {true, "李管理", 3, "当前：李管理 · 管理员"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        hmi::AccessSession& session = state.access_session;
        session.enabled = c.enabled;
        session.accounts = {hmi::Account{c.user[0] != '\0' ? c.user : "王", "", "", c.role, true}};
        session.user = c.user;
        session.NoteActivity(hmi::SteadyNowNs());
        const std::string shown = ShownText();
        EXPECT_NE(shown.find("\n" + std::string(c.line) + "\n"), std::string::npos) << shown;
    }
}

// A locked runtime edits nothing and never saves: the page says what everyone may do there, and
// that an applied change lasts for this run only, where the editor's page asks for a save.
TEST_F(UsersPage, ALockedRuntimeTellsItsChangesLastForTheRunOnly) {
    struct Case {
        bool locked;
        const char* line;
        const char* applied;
    };
    const Case cases[] = {
        {false, "当前：未登录 · 权限未启用，所有人均可编辑和写入", "用户已更新，请重新登录并保存工程"},
        {true, "当前：未登录 · 权限未启用，所有人均可运行和写入",
         "用户已更新，请重新登录；生产运行已锁定，此修改不保存到工程，只在本次运行有效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        state.access_session.ApplyConfig(HmiAccessConfig{});
        state.access_page.message.clear();
        state.locked_runtime = c.locked;
        state.login_prompt_requested = true;
        const std::string shown = ShownText();
        EXPECT_NE(shown.find("\n" + std::string(c.line) + "\n"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("编辑和写入") != std::string::npos, !c.locked) << shown;
        EXPECT_EQ(shown.find("此页的修改不保存到工程") != std::string::npos, c.locked) << shown;

        // The first account, derived as the page's "确认变更" starts it, collected by the page.
        HmiAccessPageState& page = state.access_page;
        page.derivation_snapshot = {state.access_session.login_generation, state.access_session.Config()};
        page.derivation = std::async(std::launch::async, [] { return hmi::MakeAccount("王工", "二十字节的密码", 3); });
        page.derivation.wait();
        const std::string after = ShownText();
        EXPECT_EQ(page.message, c.applied);
        EXPECT_TRUE(state.access_session.enabled);
        EXPECT_EQ(after.find("保存工程") != std::string::npos, !c.locked) << after;
    }
}

// A user name or password pasted past its bound is refused whole, and the page says so; a name of
// another plane is kept as typed.
TEST_F(UsersPage, NameAndPasswordFieldsSayWhatTheyRefuse) {
    state.login_prompt_requested = true;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_V] = 86;
    static std::string pasted;
    io.GetClipboardTextFn = [](void*) { return pasted.c_str(); };
    const struct {
        const char* label;
        std::string HmiAccessPageState::*field;
        std::size_t bound;
    } cases[] = {
        {"用户名", &HmiAccessPageState::login_name, 64},         {"密码", &HmiAccessPageState::login_password, 128},
        {"用户名称", &HmiAccessPageState::new_name, 64},         {"新密码", &HmiAccessPageState::new_password, 128},
        {"重复密码", &HmiAccessPageState::repeat_password, 128},
    };
    for (const auto& c : cases) {
        for (const std::size_t length : {c.bound + 1, c.bound}) {
            state.access_page.*c.field = "";
            PointerDriver driver("用户与权限", [this] {
                bool modified = false;
                hmi::DrawAccess(state, host, modified);
            });
            driver.Step();
            ASSERT_TRUE(driver.Click(driver.Id(c.label))) << c.label;
            // The name of another plane: 𠮷 is four bytes.
            pasted.clear();
            for (std::size_t i = 0; i < length / 4; ++i) pasted += "\xF0\xA0\xAE\xB7";
            pasted.append(length % 4, 'x');
            io.KeysDown[86] = true;
            driver.Step(ImVec2(-100.0f, -100.0f), false, true);
            io.KeysDown[86] = false;
            driver.Step();
            const bool refused = length > c.bound;
            EXPECT_TRUE(state.access_page.*c.field == (refused ? "" : pasted)) << c.label << " " << length;
            const std::string refusal = "此项最多 " + std::to_string(c.bound) + " 字节（UTF-8），超出的输入未接受";
            EXPECT_EQ(driver.Text().find(refusal) != std::string::npos, refused) << c.label << " " << length;
            ImGui::ClearActiveID();
        }
    }
}

}  // namespace
