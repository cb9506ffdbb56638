// The main menu bar and the command bar, driven with the mouse in a headless GUI context: which
// items each kind of session may use, and the windows the items open. The menus open windows of
// every subsystem, so they run on the application object.
#include <gtest/gtest.h>

#include <future>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/vision_client.h"
#include "checks/check_windows_state.h"
#include "display/hmi_image_cache.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "runtime/runtime_state.h"
#include "shell/actions/action_fixture.h"
#include "shell/windows/shell_windows_support.h"
#include "shell/workbench/background_job_slot.h"
#include "shell/workbench/command_bar.h"
#include "shell/workbench/main_menu.h"
#include "shell/workbench/workbench_shell.h"
#include "shell_window_composition_test.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_client.h"
#include "window/graphics_device.h"

namespace {

// The branding icon is never found here; nothing needs a texture.
class NoTextures final : public hmi::platform::TextureFactory {
public:
    // The result carries a null texture and a reason text, so code that asks for an icon has to go
    // on without one.
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override { return {nullptr, "none"}; }
    void ReleaseTexture(ImTextureID) override {}
};

// What a pointer sweep learned about one item. The defaults stand for an item that was never met,
// so a lookup that fails can be answered with an empty value.
struct ItemState {
    bool found = false;
    bool enabled = false;
    bool tooltip = false;         // a tooltip showed while the item was hovered
    bool tooltip_hidden = false;  // a second tooltip hid the first one
    ImVec2 at;                    // where the pointer first found it
};

// Ids as the GUI library forms them: a menu or menu item pushes its label and draws an unnamed
// selectable; an icon button pushes its name and draws "##icon".
ImGuiID MenuItemId(ImGuiID seed, const char* label) { return ImHashStr("", 0, ImHashStr(label, 0, seed)); }

// The seed can be worked out only once the bar has been drawn, as the window does not exist before
// that; until then the answer is 0. BarItems draws frames before it asks.
ImGuiID MenuBarSeed() {
    const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    return bar == nullptr ? 0 : ImHashStr("##menubar", 0, bar->ID);
}

// Drives both bars by drawing whole frames with a chosen mouse position. Step draws one frame,
// Sweep strings frames together and notes what was hovered, and the lookups turn labels into ids.
// BarItems has to run before OpenMenu or MenuItems, because these find a menu through the
// positions it stored in `menu_bar`.
class MainMenuTest : public ShellWindowCompositionTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the vision client is built on the project it
        // provides.
        ShellWindowCompositionTest::SetUp();
        branding = std::make_unique<HmiImageCache>(textures);
        vision = MakeVisionClient(*hmi, folder.path(), folder.path(), textures);
        shell.exe_folder = folder.path();
        // The list holds one project, so the recent-projects item has an entry while the access
        // test looks at it.
        shell.recent = {folder.path() / "line.hmi"};
    }

    void TearDown() override {
        // The client is let go before its channels are removed, and the base fixture, whose
        // project it was made with, is taken down last.
        vision.reset();
        // Shared memory outlives the process: drop the vision channels of this test's folder.
        const std::string key = HmiVisionLink::ChannelKey(folder.path().string());
        RemoveVisionChannels(key);
        branding.reset();
        ShellWindowCompositionTest::TearDown();
    }

    // One frame of the menu bar and the command bar with the mouse at `at`, the button held or not.
    void Step(ImVec2 at, bool down = false) {
        // The mouse state is written before the frame is drawn, so that frame already reacts to
        // it. A click therefore takes several calls: hover, press, release.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        Frame([&] {
            // The callbacks do none of the real work: they count themselves in `actions`. The
            // guard also gives the answer a test has chosen, and the recent-project callback
            // remembers the path it was handed.
            DrawMainMenu(MainMenuContext{*hmi, shell, device, *vision, *branding,
                                         ShellWindowFlags{&help, &wizard, &about, &settings, &run_information}, jobs,
                                         [this](bool) {
                                             ++actions;
                                             return false;
                                         },
                                         [this] {
                                             ++actions;
                                             return guard_lets_go;
                                         },
                                         [this](const std::filesystem::path& project) {
                                             ++actions;
                                             opened = project;
                                         },
                                         [this](bool) { ++actions; }, [this] { ++actions; }, [this] { ++actions; }});
            // The command bar's callbacks count in the same variable, but those that return a
            // value answer false whatever `guard_lets_go` says.
            DrawCommandBar(CommandBarContext{*hmi, shell, device,
                                             [this](bool) {
                                                 ++actions;
                                                 return false;
                                             },
                                             [this] {
                                                 ++actions;
                                                 return false;
                                             },
                                             [this](const std::filesystem::path&) { ++actions; },
                                             [this](bool) { ++actions; }, [this] { ++actions; }});
        });
    }

    // Moves the pointer along a line and records every item it passes over, by id.
    std::map<ImGuiID, ItemState> Sweep(ImVec2 from, ImVec2 to, float step) {
        std::map<ImGuiID, ItemState> seen;
        // The larger of the two distances is the length, so `step` is in pixels along the main
        // axis. From x 0 to 1279 in steps of 3 the last point is 1278, which makes 427 frames.
        const float length = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        for (float t = 0.0f; t <= length; t += step) {
            // A line of no length still draws one frame at its start; the test for zero avoids
            // dividing by it.
            const float f = length == 0.0f ? 0.0f : t / length;
            Step(ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
            const ImGuiContext& g = *ImGui::GetCurrentContext();
            // Id 0 means that nothing is hovered, so gaps between items leave no entry.
            if (g.HoveredId == 0) continue;
            ItemState& state = seen[g.HoveredId];
            // The first position is kept, which lies near the item's leading edge; later frames
            // over the same item do not move it.
            if (!state.found) state.at = g.IO.MousePos;
            state.found = true;
            // The enabled state is that of the last frame over the item, while the two tooltip
            // flags below stay set once any frame has set them.
            state.enabled = !g.HoveredIdDisabled;
            // The library keeps a window after it stops being shown, so finding it by name is not
            // enough; Active tells whether it was drawn in this frame.
            const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            state.tooltip = state.tooltip || (tip != nullptr && tip->Active);
            // The library raises this count when a further tooltip in the same frame takes the
            // place of an earlier one.
            state.tooltip_hidden = state.tooltip_hidden || g.TooltipOverrideCount > 0;
        }
        return seen;
    }

    // The items of the menu bar, by label.
    std::map<std::string, ItemState> BarItems(const std::vector<std::string>& labels) {
        // A frame with the pointer off the screen comes first, so the windows exist and no item is
        // hovered when the sweep starts.
        Step(ImVec2(-100.0f, -100.0f));
        // The whole sweep is kept, not just the labels asked for, so any menu it met can be opened
        // later.
        menu_bar = Sweep(ImVec2(0.0f, 10.0f), ImVec2(1279.0f, 10.0f), 3.0f);
        std::map<std::string, ItemState> items;
        for (const std::string& label : labels) {
            const auto at = menu_bar.find(MenuItemId(MenuBarSeed(), label.c_str()));
            // A label that was not met still gets an entry, with found false, so callers may use
            // at() for each label they asked about. MenuItems differs: it leaves such labels out.
            items[label] = at == menu_bar.end() ? ItemState{} : at->second;
        }
        return items;
    }

    // Clicks a menu of the bar (found by BarItems) and answers its open popup, or null.
    const ImGuiWindow* OpenMenu(const std::string& menu) {
        const auto found = menu_bar.find(MenuItemId(MenuBarSeed(), menu.c_str()));
        if (found == menu_bar.end()) return nullptr;
        // The stored point is the first hit at the item's left edge; two pixels further right lies
        // inside the label.
        const ImVec2 label_at(found->second.at.x + 2.0f, found->second.at.y);
        // Hover, press and release each need a frame of their own for the library to see a click.
        Step(label_at);
        Step(label_at, true);
        Step(label_at);
        // Popups of the first menu level share this name and their window outlives them, so only
        // an active one counts as open. A disabled menu gives null here.
        const ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_00");
        return popup != nullptr && popup->Active ? popup : nullptr;
    }

    // Opens a menu of the bar with a click and answers its items by label; the menu is closed
    // again afterwards. A menu that does not open answers nothing found.
    std::map<std::string, ItemState> MenuItems(const std::string& menu, const std::vector<std::string>& labels) {
        std::map<std::string, ItemState> items;
        if (const ImGuiWindow* popup = OpenMenu(menu)) {
            // The pointer goes down the popup 12 pixels from its left edge in steps of 2, starting
            // and ending one pixel inside, so no row taller than that is skipped.
            const float x = popup->Pos.x + 12.0f;
            const std::map<ImGuiID, ItemState> seen =
                Sweep(ImVec2(x, popup->Pos.y + 1.0f), ImVec2(x, popup->Pos.y + popup->Size.y - 1.0f), 2.0f);
            for (const std::string& label : labels) {
                const auto at = seen.find(MenuItemId(popup->ID, label.c_str()));
                if (at != seen.end()) items[label] = at->second;
            }
        }
        // The click is made even if no menu opened, so each call ends with the button up and the
        // pointer away from the bar.
        Step(ImVec2(640.0f, 700.0f), true);  // a click elsewhere closes the menu
        Step(ImVec2(640.0f, 700.0f));
        return items;
    }

    // The icon buttons of the command bar and the view switch, by name.
    std::map<std::string, ItemState> CommandBarButtons() {
        // The command bar must have been drawn by an earlier Step; without its window the answer
        // is an empty map.
        const ImGuiWindow* bar = ImGui::FindWindowByName("##hmi_command_bar");
        std::map<std::string, ItemState> buttons;
        if (bar == nullptr) return buttons;
        // One pass along the middle of the bar meets its buttons, because they sit in a single
        // row.
        const float y = bar->Pos.y + bar->Size.y / 2.0f;
        const std::map<ImGuiID, ItemState> seen = Sweep(ImVec2(0.0f, y), ImVec2(1279.0f, y), 3.0f);
        for (const char* name : {"new", "open", "save", "undo", "redo", "preview", "theme"}) {
            // The id is built in two levels, the button's name under the window and "##icon" under
            // that name.
            const auto at = seen.find(ImHashStr("##icon", 0, ImHashStr(name, 0, bar->ID)));
            buttons[name] = at == seen.end() ? ItemState{} : at->second;
        }
        // The switch is labelled after the view it leads to. Either label is stored under one
        // name, and the entry is missing altogether when neither is shown.
        for (const char* name : {"进入运行", "返回编辑"}) {
            const auto at = seen.find(ImHashStr(name, 0, bar->ID));
            if (at != seen.end()) buttons["view switch"] = at->second;
        }
        return buttons;
    }

    ScratchFolder folder;
    // Declared before the image cache and the vision client that are built with it, so it is
    // destroyed after them.
    NoTextures textures;
    GraphicsDevice device;
    std::unique_ptr<HmiImageCache> branding;
    std::unique_ptr<HmiVisionClient> vision;
    WorkbenchShell shell;
    bool help = false;
    bool wizard = false;
    bool about = false;
    bool settings = false;
    bool run_information = false;
    BackgroundJobSlot jobs;
    // Counts each callback run by either bar. Hovering and opening menus must leave it at 0.
    int actions = 0;
    bool guard_lets_go = false;             // the unsaved-changes guard's answer
    std::filesystem::path opened;           // the project the menu asked to have opened
    std::map<ImGuiID, ItemState> menu_bar;  // the menu bar's items, from BarItems
};

// These items are expected to follow a session's file_rule, whereas the exchange items and the
// runtime folder item below follow edit_rule.
const std::vector<std::string> kFileItems = {"新建工程…", "新建空白工程", "打开…",
                                             "最近工程",  "保存组态工程", "组态工程另存为…"};
const std::vector<std::string> kExchangeFileItems = {"导出迁移包…", "导入迁移包…"};
constexpr const char* kRuntimeFolderItem = "生成客户运行目录…";

// One row of the access test: the first fields set the session up, and the two rules say what it
// is expected to be allowed.
struct Session {
    const char* name;
    int role;  // negative: login required and nobody logged in
    bool locked;
    // True for the editor view, false for the runtime view.
    bool editor;
    // Expected state of the items that create, open and save projects, and of the string table.
    bool file_rule;
    // Expected state of the editing menus, undo and redo, the exchange items and the preview
    // button.
    bool edit_rule;
};

// GoogleTest finds this function by its name and argument type and prints the session's name in
// failure messages in place of raw bytes.
void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

// Role 3 is reached by switching the login off; lower roles go through a login, where -1 leaves
// nobody logged in. The lock and the view are set apart from the role, so a row can combine them
// freely.
void EnterSession(RuntimeHmi& hmi, WorkbenchShell& shell, const Session& session) {
    if (session.role >= 3)
        hmi.runtime_state->access_session.enabled = false;  // no login required: everyone is administrator
    else
        LogInWithRole(hmi.runtime_state->access_session, session.role);
    shell.mode.locked = session.locked;
    shell.mode.editor = session.editor;
}

// Joins the drawing fixture with the session parameter, so each row of the table gets a newly
// built project and shell.
class MainMenuAccess : public MainMenuTest, public ::testing::WithParamInterface<Session> {};

}  // namespace

TEST_P(MainMenuAccess, FileAndEditItemsFollowTheSession) {
    const Session& session = GetParam();
    // The session is set before the first frame, since the sweeps record what that frame enables.
    EnterSession(*hmi, shell, session);

    const std::map<std::string, ItemState> bar = BarItems(
        {"文件", "编辑", "工程", "组件", "视图", "设备与数据", "数据与历史", "工具", "运行设置", "关于", "启动通信"});
    for (const char* free : {"文件", "视图", "设备与数据", "数据与历史", "工具", "关于"}) {
        EXPECT_TRUE(bar.at(free).found) << free;
        EXPECT_TRUE(bar.at(free).enabled) << free;
    }
    for (const char* edit : {"编辑", "工程", "组件"}) {
        EXPECT_TRUE(bar.at(edit).found) << edit;
        EXPECT_EQ(bar.at(edit).enabled, session.edit_rule) << edit;
    }
    // This entry exists in a locked runtime alone; elsewhere it must be absent, not merely greyed.
    EXPECT_EQ(bar.at("运行设置").found, session.locked);
    EXPECT_TRUE(bar.at("启动通信").found);
    EXPECT_EQ(bar.at("启动通信").enabled, !session.editor) << "the run switch is off in the editor view";

    // One opening of the menu answers for all its items, so the label lists are joined before the
    // call.
    const std::map<std::string, ItemState> file = MenuItems("文件", [] {
        std::vector<std::string> labels = kFileItems;
        labels.insert(labels.end(), kExchangeFileItems.begin(), kExchangeFileItems.end());
        labels.push_back(kRuntimeFolderItem);
        labels.push_back("退出");
        return labels;
    }());
    for (const std::string& label : kFileItems) {
        // MenuItems leaves out what it did not meet, so presence is asserted first; at() would
        // throw for a missing label.
        ASSERT_TRUE(file.count(label)) << label;
        EXPECT_EQ(file.at(label).enabled, session.file_rule) << label;
    }
    for (const std::string& label : kExchangeFileItems) {
        ASSERT_TRUE(file.count(label)) << label;
        EXPECT_EQ(file.at(label).enabled, session.edit_rule) << label << ": packages are made in the editor";
    }
    ASSERT_TRUE(file.count(kRuntimeFolderItem));
    EXPECT_EQ(file.at(kRuntimeFolderItem).enabled, session.edit_rule);
    ASSERT_TRUE(file.count("退出"));
    EXPECT_TRUE(file.at("退出").enabled);

    const std::map<std::string, ItemState> data = MenuItems("设备与数据", {"字符串表", "视觉连接"});
    // Labels that are not met get no entry, so a size of 2 means both were found.
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data.at("字符串表").enabled, session.file_rule);
    EXPECT_TRUE(data.at("视觉连接").enabled);

    const std::map<std::string, ItemState> tools = MenuItems("工具", {"使用帮助", "工作台设置"});
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_TRUE(tools.at("使用帮助").enabled);
    EXPECT_TRUE(tools.at("工作台设置").enabled);

    // With editing allowed the menu opens and its items are read. Otherwise the click on the
    // greyed menu must open nothing, which shows as an empty map.
    if (session.edit_rule) {
        const std::map<std::string, ItemState> edit = MenuItems("编辑", {"撤销", "重做"});
        ASSERT_EQ(edit.size(), 2u);
        EXPECT_TRUE(edit.at("撤销").enabled);
        EXPECT_TRUE(edit.at("重做").enabled);
    } else {
        EXPECT_TRUE(MenuItems("编辑", {"撤销", "重做"}).empty()) << "a disabled menu opened";
    }

    const std::map<std::string, ItemState> buttons = CommandBarButtons();
    for (const char* file_button : {"new", "open", "save"})
        EXPECT_EQ(buttons.at(file_button).enabled, session.file_rule) << file_button;
    for (const char* edit_button : {"undo", "redo"})
        EXPECT_EQ(buttons.at(edit_button).enabled, session.edit_rule) << edit_button;
    EXPECT_TRUE(buttons.at("theme").enabled);
    EXPECT_TRUE(buttons.at("preview").found);
    EXPECT_EQ(buttons.at("preview").enabled, session.edit_rule) << "the offline preview is an editing tool";
    const std::map<std::string, ItemState> view = MenuItems("视图", {"离线预览"});
    ASSERT_TRUE(view.count("离线预览"));
    EXPECT_EQ(view.at("离线预览").enabled, session.editor);
    if (session.locked) {
        EXPECT_FALSE(buttons.count("view switch")) << "a locked runtime shows its lock instead";
    } else {
        ASSERT_TRUE(buttons.count("view switch"));
        // Role 2 and above may change the view: engineers and the session without login can,
        // operators, readers and nobody cannot.
        EXPECT_EQ(buttons.at("view switch").enabled, session.role >= 2);
    }
    // The sweeps passed over the items and menus were clicked open and closed, yet no callback may
    // have run.
    EXPECT_EQ(actions, 0) << "hovering ran an action";
}

// The engineer appears in three rows to separate role from mode: both rules hold in the editor,
// file_rule alone in the runtime view, and neither once the runtime is locked.
INSTANTIATE_TEST_SUITE_P(Sessions, MainMenuAccess,
                         ::testing::Values(Session{"administrator_without_login", 3, false, true, true, true},
                                           Session{"engineer_in_the_editor", 2, false, true, true, true},
                                           Session{"engineer_in_the_runtime_view", 2, false, false, true, false},
                                           Session{"operator", 1, false, true, false, false},
                                           Session{"read_only_user", 0, false, true, false, false},
                                           Session{"nobody_logged_in", -1, false, true, false, false},
                                           Session{"engineer_in_a_locked_runtime", 2, true, false, false, false}),
                         [](const ::testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, EveryComponentAndDataCommandIsUsable) {
    // The result is not used; the call fills `menu_bar`, without which MenuItems could open
    // nothing.
    BarItems({"文件"});
    const std::vector<std::pair<std::string, std::vector<std::string>>> menus = {
        {"组件", {"控件与组件库", "向量图库", "可视母版", "图片资源库"}},
        {"数据与历史", {"报警规则目录", "报警记录"}},
    };
    for (const auto& [menu, labels] : menus) {
        const std::map<std::string, ItemState> items = MenuItems(menu, labels);
        for (const std::string& label : labels) {
            ASSERT_TRUE(items.count(label)) << menu << " / " << label;
            EXPECT_TRUE(items.at(label).enabled) << label;
            // An enabled command shows no tooltip here, in contrast to the preview button below,
            // which must show exactly one.
            EXPECT_FALSE(items.at(label).tooltip) << label << " still explains itself away";
        }
    }
    const ItemState preview = CommandBarButtons().at("preview");
    EXPECT_TRUE(preview.tooltip);
    EXPECT_FALSE(preview.tooltip_hidden);
}

TEST_F(MainMenuTest, TheGreyedRunSwitchOfTheEditorSaysToEnterTheRuntimeView) {
    // Both views are tried in one test, and the bar is swept anew for each because the switch
    // changes its state with the view. The tooltip must show while the switch is greyed and be
    // gone once it can be used.
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor);
        shell.mode.editor = editor;
        const ItemState start = BarItems({"启动通信"}).at("启动通信");
        ASSERT_TRUE(start.found);
        EXPECT_EQ(start.enabled, !editor);
        EXPECT_EQ(start.tooltip, editor);
        EXPECT_FALSE(start.tooltip_hidden);
    }
}

TEST_F(MainMenuTest, ExchangeCommandsWaitForTheRunningBackgroundJob) {
    BarItems({"文件"});
    // The promise is left unanswered while the menu is read, so the job slot stays busy for as
    // long as the test needs.
    std::promise<std::string> running;
    ASSERT_TRUE(jobs.Start(running.get_future(), "done"));
    const std::map<std::string, ItemState> file =
        MenuItems("文件", {"导出迁移包…", "导入迁移包…", kRuntimeFolderItem, "保存组态工程"});
    for (const std::string label : {"导出迁移包…", "导入迁移包…", kRuntimeFolderItem}) {
        ASSERT_TRUE(file.count(label)) << label;
        EXPECT_FALSE(file.at(label).enabled) << label;
    }
    EXPECT_TRUE(file.at("保存组态工程").enabled) << "only the exchange commands wait";
    // The value is delivered before the promise goes out of scope; otherwise the slot's future
    // would end in a broken-promise error.
    running.set_value("");
}

TEST_F(MainMenuTest, MenuItemsSetTheirWindowsOpenFlags) {
    BarItems({"文件"});
    // Opens the menu and moves down it 2 pixels at a time until the wanted id is hovered, then
    // presses and releases there. A failed assertion leaves this lambda only, so the checks after
    // it still run.
    const auto click = [&](const std::string& menu, const char* label) {
        const ImGuiWindow* popup = OpenMenu(menu);
        ASSERT_NE(popup, nullptr) << menu;
        const ImGuiID wanted = MenuItemId(popup->ID, label);
        const float x = popup->Pos.x + 12.0f;
        for (float y = popup->Pos.y + 1.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f) {
            Step(ImVec2(x, y));
            if (ImGui::GetCurrentContext()->HoveredId == wanted) {
                Step(ImVec2(x, y), true);
                Step(ImVec2(x, y));
                return;
            }
        }
        // Reached when the pointer has passed the whole popup without meeting the item.
        ADD_FAILURE() << label << " not found";
    };
    click("组件", "可视母版");
    EXPECT_TRUE(hmi->show_visual_masters);
    click("组件", "控件与组件库");
    EXPECT_TRUE(hmi->component_library->component_library_open && hmi->component_library->component_library_rescan)
        << "opened with a fresh list";
    click("数据与历史", "报警规则目录");
    EXPECT_TRUE(hmi->editor_state->show_alarm_rules);
    // Set by hand so that a false afterwards can be traced to the click.
    hmi->string_table_loaded = true;
    click("设备与数据", "字符串表");
    EXPECT_TRUE(hmi->string_table_open);
    EXPECT_FALSE(hmi->string_table_loaded) << "opening the table reloads its buffers";
    click("工具", "工作台设置");
    EXPECT_TRUE(settings);
    click("工具", "用户与权限");
    EXPECT_TRUE(hmi->runtime_state->login_prompt_requested);
    click("数据与历史", "动作追踪");
    EXPECT_TRUE(hmi->runtime_state->show_action_trace);
    click("数据与历史", "趋势");
    EXPECT_TRUE(hmi->runtime_state->show_trends);
    click("数据与历史", "配方");
    EXPECT_TRUE(hmi->runtime_state->show_recipes);
    click("工程", "工程预检与编译");
    EXPECT_TRUE(hmi->check_windows->build_precheck_open && hmi->check_windows->build_precheck_requested)
        << "opened with a fresh run";
    click("工程", "绑定检查");
    EXPECT_TRUE(hmi->check_windows->connection_check_open && hmi->check_windows->connection_check_requested);
    click("设备与数据", "设备包目录");
    EXPECT_TRUE(hmi->check_windows->device_pack_catalog.open);
    click("设备与数据", "设备包报告");
    EXPECT_TRUE(hmi->check_windows->device_report_open);
    click("设备与数据", "设备管理");
    EXPECT_TRUE(shell.devices_open);
    click("设备与数据", "变量管理");
    EXPECT_TRUE(shell.tags_open);
    click("工具", "通信诊断");
    EXPECT_TRUE(hmi->check_windows->show_comm_diagnostics);
    click("工具", "运行维护看板");
    EXPECT_TRUE(hmi->runtime_state->show_maintenance_board);
    // `guard_lets_go` keeps its default of false, so the click asks the guard and the wizard must
    // stay closed.
    click("文件", "新建工程…");
    EXPECT_FALSE(wizard) << "the unsaved-changes guard said no";
}

TEST(ProjectDisplayName, NamesTheProjectForTheStatusText) {
    WorkbenchShell shell;
    // An empty path stands for a project that has not been saved and gets the fixed placeholder
    // name.
    EXPECT_EQ(ProjectDisplayName(shell, {}), "未命名");
    const std::filesystem::path project = "/site/线体A.hmi";
    EXPECT_EQ(ProjectDisplayName(shell, project), "线体A.hmi");
    // The configured name is set before the lock, so the same shell shows both sides of the rule:
    // the file name while unlocked, the configured name once locked.
    shell.options.project_name = "包装线";
    EXPECT_EQ(ProjectDisplayName(shell, project), "线体A.hmi") << "the given name counts in a locked runtime only";
    shell.mode.locked = true;
    EXPECT_EQ(ProjectDisplayName(shell, project), "包装线");
}

TEST_F(MainMenuTest, PickedRecentEntryIsOpenedAfterTheGuard) {
    // Labels whose id parts ("###" starts one afresh) are the same.
    shell.recent = {folder.path() / "a###line.hmi", folder.path() / "b###line.hmi"};
    // The guard has to agree here, or the picked project would never be handed to the open
    // callback.
    guard_lets_go = true;
    BarItems({"文件"});
    const ImGuiWindow* file = OpenMenu("文件");
    ASSERT_NE(file, nullptr);
    const ImGuiID recent_id = MenuItemId(file->ID, "最近工程");
    const float x = file->Pos.x + 12.0f;
    const ImGuiWindow* submenu = nullptr;
    // The search goes down the file menu row by row and ends as soon as the submenu is open.
    for (float y = file->Pos.y + 1.0f; y < file->Pos.y + file->Size.y && submenu == nullptr; y += 2.0f) {
        Step(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId != recent_id) continue;
        // Hovering the row opens the submenu; one more frame at the same point lets it appear as
        // an active window.
        Step(ImVec2(x, y));
        // The number in the popup's name is its nesting level, so 01 is the submenu of the open
        // menu.
        const ImGuiWindow* popup = ImGui::FindWindowByName("##Menu_01");
        if (popup != nullptr && popup->Active) submenu = popup;
    }
    ASSERT_NE(submenu, nullptr) << "the recent submenu did not open";

    // The second entry, reached from the parent menu's row along the submenu's top edge.
    Step(ImVec2(submenu->Pos.x + 20.0f, submenu->Pos.y + 4.0f));
    // CalcTextSize measures the text with "###" and what follows included, so a label cut at the
    // separator would make the submenu too narrow.
    for (const std::filesystem::path& path : shell.recent)
        EXPECT_GE(submenu->Size.x, ImGui::CalcTextSize(path.c_str()).x) << "the whole path is shown";
    // With two entries, three quarters of the height falls on the second: in a submenu 60 pixels
    // high that is 45, below the middle at 30.
    const ImVec2 second(submenu->Pos.x + 20.0f, submenu->Pos.y + submenu->Size.y * 0.75f);
    Step(second);
    Step(second, true);
    Step(second);
    Step(second);
    // Both names end in the same "###line.hmi", so entries told apart by label alone would share
    // one id; the second path proves that the right row answered.
    EXPECT_EQ(opened, shell.recent[1]);
    // One count comes from the guard and one from the open callback, so neither ran twice and
    // nothing else ran.
    EXPECT_EQ(actions, 2) << "guard, the open asked for";
}
