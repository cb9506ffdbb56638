// The workspace of the composed program on a headless GUI context: which frames edit, the one
// edit transaction of an editing frame, what a runtime frame leaves alone, and where the editor's
// windows go.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/exchange_host.h"
#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "editor/address_replace_state.h"
#include "editor/batch_tool_settings.h"
#include "editor/editor_state.h"
#include "exchange/component_file.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_state.h"
#include "shell/workbench/workspace.h"
#include "support/gui_context_test.h"
#include "support/temp_folder.h"

namespace {

class WorkspaceTest : public GuiContextTest {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        hmi_ = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
        hmi_->NewProject();
        hmi_->standalone_host = true;
    }

    void TearDown() override {
        hmi_.reset();
        GuiContextTest::TearDown();
    }

    void Frame(bool editor_mode) {
        ImGui::NewFrame();
        WorkspaceFrame frame;
        frame.editor_mode = editor_mode;
        frame.devices_open = &devices_open_;
        frame.tags_open = &tags_open_;
        frame.modified = &modified_;
        DrawWorkspace(*hmi_, state_, frame);
        ImGui::Render();
    }

    // An edit as a panel makes it while the transaction is open.
    void AddTag(int id) {
        HmiTag tag;
        tag.id = id;
        tag.name = "Tag" + std::to_string(id);
        hmi_->tags.push_back(tag);
    }

    static void HoldLeftButton(bool down) { ImGui::GetIO().MouseDown[ImGuiMouseButton_Left] = down; }

    // A button of 120 x 50 at (40, 40) of the page.
    static HmiWidget& AddButton(HmiProjectModel& project, int id, int page, int action) {
        HmiWidget button;
        button.id = id;
        button.page_id = page;
        button.type = kHmiWidgetButton;
        button.button_action = action;
        button.x = 40.0f;
        button.y = 40.0f;
        button.width = 120.0f;
        button.height = 50.0f;
        project.widgets.push_back(button);
        return project.widgets.back();
    }

    static HmiTag WritableTag(int id, const char* name) {
        HmiTag tag;
        tag.id = id;
        tag.name = name;
        tag.writable = true;
        return tag;
    }

    // One editing frame with the pointer at `at`.
    void PointerFrame(ImVec2 at, bool down = false) {
        ImGui::GetIO().MousePos = at;
        HoldLeftButton(down);
        Frame(true);
    }

    void ClickAt(ImVec2 at) {
        PointerFrame(at);
        PointerFrame(at, true);
        PointerFrame(at);
    }

    // A point of the page canvas drawn inside `window`, on the display; x < 0 when not drawn.
    static ImVec2 CanvasPointIn(const char* window, ImVec2 at) {
        const std::string prefix = std::string(window) + "/hmi_canvas";
        for (const ImGuiWindow* found : ImGui::GetCurrentContext()->Windows)
            if (found->Active && std::strncmp(found->Name, prefix.c_str(), prefix.size()) == 0)
                return ImVec2(found->Pos.x + at.x, found->Pos.y + at.y);
        return ImVec2(-1.0f, -1.0f);
    }

    // Drawn in the frame just rendered.
    static bool Drawn(const char* window) {
        const ImGuiWindow* found = ImGui::FindWindowByName(window);
        return found != nullptr && found->Active;
    }

    static WorkspaceRect PlacedAt(const char* window) {
        const ImGuiWindow* found = ImGui::FindWindowByName(window);
        return {found->Pos.x, found->Pos.y, found->Size.x, found->Size.y};
    }

    // The GUI library rounds window positions and sizes down to whole pixels.
    static void ExpectPlaced(const char* window, const WorkspaceRect& region) {
        const WorkspaceRect placed = PlacedAt(window);
        EXPECT_NEAR(placed.x, region.x, 1.0f) << window;
        EXPECT_NEAR(placed.y, region.y, 1.0f) << window;
        EXPECT_NEAR(placed.width, region.width, 1.0f) << window;
        EXPECT_NEAR(placed.height, region.height, 1.0f) << window;
    }

    static int LogLinesWith(const std::string& text) {
        int count = 0;
        for (const std::string& line : HmiLogger::Instance().Recent())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<RuntimeHmi> hmi_;
    WorkspaceState state_;
    bool devices_open_ = false;
    bool tags_open_ = false;
    bool modified_ = false;
};

TEST_F(WorkspaceTest, QuietEditingFramesCloseTheirTransactionAndLeaveNoUndoStep) {
    for (int frame = 0; frame < 3; ++frame) {
        Frame(true);
        EXPECT_TRUE(state_.editing);
        EXPECT_FALSE(hmi_->edit_pending);
    }
    EXPECT_TRUE(hmi_->undo_stack.empty());
    EXPECT_FALSE(modified_);
}

// An editing frame compares only the records reached for writing: a quiet frame must reach none
// of the records it does not draw, or every frame pays for the whole project again.
TEST_F(WorkspaceTest, QuietEditingFramesReachNoRecordTheyDoNotDraw) {
    HmiPage other;
    other.id = 2;
    hmi_->pages.push_back(other);
    // The first block of widgets is on the page shown, the others on the second page.
    constexpr int kBlock = static_cast<int>(RecordList<HmiWidget>::kBlockSize);
    for (int id = 1; id <= 4 * kBlock; ++id) {
        AddTag(id);
        HmiWidget widget;
        widget.id = id;
        widget.page_id = id <= kBlock ? 1 : 2;
        widget.tag_id = id;
        widget.x = static_cast<float>(id % 8) * 60.0f;
        widget.y = static_cast<float>(id % 5) * 40.0f;
        widget.width = 50.0f;
        widget.height = 30.0f;
        hmi_->widgets.push_back(widget);
        hmi_->alarms.emplace_back().id = id;
        hmi_->devices.emplace_back().id = id;
    }
    for (int frame = 0; frame < 3; ++frame) Frame(true);

    std::size_t widgets_reached_off_the_page = 0;
    hmi_->widgets.ForEachTouchedBlock([&](std::size_t first, std::size_t count) {
        if (first >= static_cast<std::size_t>(kBlock)) widgets_reached_off_the_page += count;
    });
    EXPECT_EQ(widgets_reached_off_the_page, 0u);
    EXPECT_FALSE(hmi_->tags.AnyTouched());
    EXPECT_FALSE(hmi_->devices.AnyTouched());
    EXPECT_FALSE(hmi_->alarms.AnyTouched());
    EXPECT_FALSE(hmi_->recipes.AnyTouched());
    EXPECT_FALSE(hmi_->localized_texts.AnyTouched());
    EXPECT_TRUE(hmi_->undo_stack.empty());
}

TEST_F(WorkspaceTest, AnEditHeldOverManyFramesIsOneUndoStepWhenTheButtonIsReleased) {
    const std::uint64_t generation = hmi_->edit_generation;
    const std::size_t tags_before = hmi_->tags.size();
    HoldLeftButton(true);
    for (int frame = 0; frame < 4; ++frame) {
        Frame(true);
        EXPECT_TRUE(hmi_->edit_pending) << "the transaction closed while the button was held";
        AddTag(100 + frame);
    }
    EXPECT_TRUE(hmi_->undo_stack.empty());
    EXPECT_FALSE(modified_);

    HoldLeftButton(false);
    Frame(true);
    EXPECT_FALSE(hmi_->edit_pending);
    EXPECT_EQ(hmi_->undo_stack.size(), 1u);
    EXPECT_EQ(hmi_->edit_generation, generation + 1);
    EXPECT_TRUE(modified_);
    ASSERT_TRUE(hmi_->Undo());
    EXPECT_EQ(hmi_->tags.size(), tags_before) << "the undo step holds the whole drag";
}

TEST_F(WorkspaceTest, RuntimeFramesNeitherOpenNorCommitATransaction) {
    hmi_->runtime_state->pending_writes[3] = 7;
    Frame(false);
    EXPECT_FALSE(state_.editing);
    EXPECT_FALSE(hmi_->edit_pending);
    AddTag(1);
    Frame(false);
    EXPECT_FALSE(hmi_->edit_pending);
    EXPECT_TRUE(hmi_->undo_stack.empty());
    EXPECT_FALSE(modified_);
    EXPECT_EQ(hmi_->runtime_state->pending_writes.size(), 1u) << "a runtime frame dropped the pending writes";
    EXPECT_TRUE(Drawn("生产运行页面"));
    EXPECT_FALSE(Drawn("运行页面编程器"));
}

// An edit still open when the view turns to the runtime (a drag held while the engineer
// switched or was logged out) is committed then, not left open under the running tick.
TEST_F(WorkspaceTest, AnEditLeftOpenIsCommittedByTheFirstRuntimeFrame) {
    HoldLeftButton(true);
    Frame(true);
    AddTag(200);
    ASSERT_TRUE(hmi_->edit_pending);
    Frame(false);
    HoldLeftButton(false);
    EXPECT_FALSE(hmi_->edit_pending);
    EXPECT_EQ(hmi_->undo_stack.size(), 1u);
    EXPECT_TRUE(modified_);
    hmi_->SetRunning(true);
    hmi_->SetRunning(false);
    Frame(true);
    EXPECT_EQ(hmi_->undo_stack.size(), 1u) << "the run's statuses made an undo step";
}

TEST_F(WorkspaceTest, AnEditingFrameDropsThePendingWrites) {
    hmi_->runtime_state->pending_writes[3] = 7;
    hmi_->runtime_state->pending_writes[4] = 8;
    Frame(true);
    EXPECT_TRUE(hmi_->runtime_state->pending_writes.empty());
    for (const char* window : {"组态控件", "组态属性", "运行页面编程器"}) EXPECT_TRUE(Drawn(window)) << window;
    EXPECT_FALSE(Drawn("生产运行页面"));
}

TEST_F(WorkspaceTest, WithoutTheEngineerRoleTheEditorViewGetsARuntimeFrameAndEditingWindowsClose) {
    hmi_->runtime_state->access_session.enabled = true;  // login required, nobody logged in
    devices_open_ = true;
    tags_open_ = true;
    hmi_->editor_state->address_replace->open = true;
    hmi_->runtime_state->pending_writes[3] = 7;
    Frame(true);
    EXPECT_FALSE(state_.editing);
    EXPECT_FALSE(hmi_->edit_pending);
    EXPECT_FALSE(devices_open_);
    EXPECT_FALSE(tags_open_);
    EXPECT_FALSE(hmi_->editor_state->address_replace->open);
    EXPECT_EQ(hmi_->runtime_state->pending_writes.size(), 1u);
    EXPECT_TRUE(Drawn("生产运行页面"));
    EXPECT_FALSE(Drawn("运行页面编程器"));
}

TEST_F(WorkspaceTest, APresetChangeRestoresTheRecommendedLayoutOnceAndFitsTheCanvas) {
    Frame(true);
    HmiLogger::Instance().ClearRecent();
    hmi_->editor_state->canvas_fit_frames = 0;
    hmi_->SetEditorLayoutPreset(kLayoutPresetWideCanvas);
    Frame(true);
    Frame(true);
    EXPECT_FALSE(hmi_->editor_layout_preset_changed);
    // Restored to three fitting frames; the designer has fitted the page in two of them.
    EXPECT_EQ(hmi_->editor_state->canvas_fit_frames, 1);
    EXPECT_EQ(LogLinesWith("[HMI-Layout] recommended_editor_layout_restored"), 1);

    // The wide canvas: 14 % of the width on the left, 22 % of the rest on the right, 16 % of
    // the height below the designer.
    const WorkspaceRegions& regions = state_.regions;
    EXPECT_FLOAT_EQ(regions.palette.width, 1280.0f * 0.14f);
    EXPECT_FLOAT_EQ(regions.properties.width, (1280.0f - 1280.0f * 0.14f) * 0.22f);
    EXPECT_FLOAT_EQ(regions.log.height, regions.palette.height * 0.16f);
    EXPECT_FLOAT_EQ(regions.palette.y, kCommandBarBaseHeight);
    ExpectPlaced("组态控件", regions.palette);
    ExpectPlaced("组态属性", regions.properties);
    ExpectPlaced("运行页面编程器", regions.designer);
    EXPECT_TRUE(state_.has_log_region);
}

TEST_F(WorkspaceTest, RecommendedRegionsHoldTheirWindowsWhileTheCustomLayoutKeepsAMovedOne) {
    struct Case {
        int preset;
        bool kept;
    };
    for (const Case& item : {Case{kLayoutPresetStandard, false}, Case{kLayoutPresetCustom, true}}) {
        SCOPED_TRACE(item.preset);
        state_.layout_preset = item.preset;
        Frame(true);
        ImGui::SetWindowPos("组态控件", ImVec2(400.0f, 300.0f));
        Frame(true);
        const WorkspaceRect placed = PlacedAt("组态控件");
        EXPECT_EQ(placed.x == 400.0f && placed.y == 300.0f, item.kept);
        if (!item.kept) ExpectPlaced("组态控件", state_.regions.palette);
    }
}

TEST_F(WorkspaceTest, ARequestedLoginShowsTheUsersAndPermissionsPageInEitherView) {
    for (const bool editor_mode : {false, true}) {
        SCOPED_TRACE(editor_mode);
        hmi_->runtime_state->login_prompt_requested = true;
        Frame(editor_mode);
        EXPECT_TRUE(Drawn("用户与权限"));
        hmi_->runtime_state->login_prompt_requested = false;
        Frame(editor_mode);
        EXPECT_FALSE(Drawn("用户与权限"));
    }
}

TEST_F(WorkspaceTest, AnImageCacheRefreshEmptiesTheCacheOnce) {
    int cleared = 0;
    hmi_->clear_image_cache = [&cleared] { ++cleared; };
    hmi_->display_state->image_cache_refresh_requested = true;
    Frame(false);
    Frame(true);
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(hmi_->display_state->image_cache_refresh_requested);
}

}  // namespace

namespace {

TEST_F(WorkspaceTest, EditorRequestsBringThePropertyPanelForwardAndShowTheirWindows) {
    hmi_->editor_state->batch_tools->open = true;
    Frame(true);
    EXPECT_TRUE(Drawn("批量工具"));
    ImGui::FocusWindow(ImGui::FindWindowByName("运行页面编程器"));
    hmi_->editor_state->show_properties = true;
    Frame(true);
    const ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
    ASSERT_NE(focused, nullptr);
    EXPECT_STREQ(focused->Name, "组态属性");
    EXPECT_FALSE(hmi_->editor_state->show_properties) << "the request is taken once";

    hmi_->OpenOfflinePreview();
    Frame(true);
    EXPECT_TRUE(Drawn("离线预览（不连接设备）"));
    hmi_->offline_preview_instance->editor_state->preview_window_open = false;
    Frame(true);
    EXPECT_FALSE(Drawn("离线预览（不连接设备）"));
    EXPECT_NE(hmi_->offline_preview_instance, nullptr) << "closing only hides the preview";
}

}  // namespace

namespace {

// The offline preview as the editor's frame draws it: a popup opened from the preview is its own
// window, operated and closed like the production one, and leaves the editor usable.
class OfflinePreviewPopupTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        const HmiTag tag = WritableTag(50, "弹出页变量");
        hmi_->tags.push_back(tag);
        HmiPage popup;
        popup.id = 70;
        popup.name = "参数弹出";
        popup.popup = true;
        popup.design_width = 400.0f;
        popup.design_height = 300.0f;
        hmi_->pages.push_back(popup);
        AddButton(*hmi_, 80, hmi_->current_page_id, 5).target_page_id = popup.id;
        AddButton(*hmi_, 81, popup.id, 0).tag_id = tag.id;
        hmi_->OpenOfflinePreview();
        preview_ = hmi_->offline_preview_instance.get();
    }

    // The centre of a widget at (40, 40) of 120 x 50 on the canvas drawn inside `window`.
    static ImVec2 ButtonCentreIn(const char* window) { return CanvasPointIn(window, ImVec2(100.0f, 65.0f)); }

    // Where the pointer finds the window's item `label` within the window's top `band` pixels
    // (its title bar and first line); x < 0 when nowhere.
    ImVec2 FindNearTop(const char* window, const char* label, float band) {
        const ImGuiWindow* found = ImGui::FindWindowByName(window);
        if (found == nullptr) return ImVec2(-1.0f, -1.0f);
        const ImGuiID id = ImHashStr(label, 0, found->ID);
        const ImVec2 from = found->Pos;
        for (float y = from.y + 2.0f; y < from.y + band; y += 4.0f) {
            for (float x = from.x + 2.0f; x < from.x + found->Size.x; x += 6.0f) {
                PointerFrame(ImVec2(x, y));
                if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
            }
        }
        return ImVec2(-1.0f, -1.0f);
    }

    // The name of the popup window drawn in the last frame, whatever its id; empty when none.
    static std::string ShownPopup() {
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && std::strncmp(window->Name, "HMI弹出页面", std::strlen("HMI弹出页面")) == 0 &&
                std::strchr(window->Name, '/') == nullptr)
                return window->Name;
        return "";
    }

    static constexpr const char* kPreview = "离线预览（不连接设备）";
    RuntimeHmi* preview_ = nullptr;
};

TEST_F(OfflinePreviewPopupTest, APopupOpenedInThePreviewIsOperatedAndClosedWhileTheEditorKeepsItsOwn) {
    Frame(true);
    Frame(true);
    const ImVec2 opener = ButtonCentreIn(kPreview);
    ASSERT_GE(opener.x, 0.0f);
    ClickAt(opener);
    Frame(true);
    Frame(true);
    ASSERT_TRUE(preview_->runtime_state->popup_visible);
    const std::string popup = ShownPopup();
    ASSERT_FALSE(popup.empty()) << "the editor's own popup handling closed the preview's";
    EXPECT_FALSE(hmi_->runtime_state->popup_visible);

    const ImVec2 inside = ButtonCentreIn(popup.c_str());
    ASSERT_GE(inside.x, 0.0f);
    ClickAt(inside);
    EXPECT_EQ(preview_->FindTag(50)->value, 1.0) << "the popup's button wrote nothing";
    EXPECT_EQ(hmi_->FindTag(50)->value, 0.0) << "the preview writes only its own copy";

    const ImVec2 close = FindNearTop(popup.c_str(), "关闭", 60.0f);
    ASSERT_GE(close.x, 0.0f);
    ClickAt(close);
    Frame(true);
    EXPECT_FALSE(preview_->runtime_state->popup_visible);
    EXPECT_TRUE(ShownPopup().empty());

    const ImVec2 close_box = FindNearTop(kPreview, "#CLOSE", 24.0f);
    ASSERT_GE(close_box.x, 0.0f) << "the preview's close box is blocked";
    ClickAt(close_box);
    EXPECT_FALSE(preview_->editor_state->preview_window_open);
}

// A popup left open when the preview stops being drawn would stay modal over every window.
TEST_F(OfflinePreviewPopupTest, APopupOfAPreviewNoLongerDrawnIsClosed) {
    Frame(true);
    Frame(true);
    ClickAt(ButtonCentreIn(kPreview));
    Frame(true);
    ASSERT_FALSE(ShownPopup().empty());
    Frame(false);
    Frame(false);
    EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
}

}  // namespace

namespace {

// A component made in another project, whose tag ids this project gives to tags of its own, is
// inserted and its buttons pressed in the offline preview: the button whose tag travelled with it
// writes that tag's imported copy, the one whose tag did not writes nothing and is listed.
TEST_F(WorkspaceTest, AnInsertedComponentsButtonsWriteOnlyTheirOwnTagsInTheOfflinePreview) {
    TempFolder folder("preview-component");
    const std::filesystem::path file = folder.path() / "启停.hmic";
    {
        RuntimeHmi source(hmi::CreateDeviceSession);
        source.NewProject();
        source.tags = {WritableTag(12, "启动命令")};
        source.widgets.clear();
        for (const auto& [id, x, tag, name] : {std::tuple{1, 40.0f, 12, "启动"}, std::tuple{2, 240.0f, 99, "复位"}}) {
            HmiWidget& button = AddButton(source, id, source.current_page_id, 0);
            button.name = name;
            button.x = x;
            button.click_action = 1;
            button.click_tag_id = tag;  // 99: a tag the source project does not have
            button.click_value = 7.0;
        }
        source.next_widget_id = 3;
        source.next_tag_id = 13;
        std::string message;
        ASSERT_TRUE(ExportComponentFile(source, {1, 2}, file, message)) << message;
    }

    // This project's tags 12 and 99 are others under the same ids.
    hmi_->tags.push_back(WritableTag(12, "冷却水阀"));
    hmi_->tags.push_back(WritableTag(99, "急停"));
    hmi_->next_tag_id = 100;
    std::string message;
    AppExchangeHost exchange(*hmi_);
    ASSERT_TRUE(InsertComponent(*hmi_, exchange, file, 40.0f, 40.0f, "", message)) << message;
    EXPECT_NE(message.find("控件“复位”的点击动作变量（原编号 99）"), std::string::npos) << message;
    const HmiTag* copy = hmi_->tags.FindIf([](const HmiTag& tag) { return tag.name == "启动命令（组件）"; });
    ASSERT_NE(copy, nullptr);
    const int copy_id = copy->id;
    ASSERT_NE(copy_id, 12);

    hmi_->OpenOfflinePreview();
    RuntimeHmi* preview = hmi_->offline_preview_instance.get();
    ASSERT_NE(preview, nullptr);
    const auto values = [&] {
        return std::vector<double>{preview->FindTag(12)->value, preview->FindTag(99)->value,
                                   preview->FindTag(copy_id)->value};
    };
    Frame(true);
    Frame(true);
    const char* const window = "离线预览（不连接设备）";
    const ImVec2 start = CanvasPointIn(window, ImVec2(100.0f, 65.0f));
    ASSERT_GE(start.x, 0.0f);
    ClickAt(start);
    EXPECT_EQ(values(), (std::vector<double>{0.0, 0.0, 7.0})) << "启动 wrote another tag than its own copy";
    ClickAt(CanvasPointIn(window, ImVec2(300.0f, 65.0f)));
    EXPECT_EQ(values(), (std::vector<double>{0.0, 0.0, 7.0})) << "复位 wrote although its tag was cleared";
    EXPECT_EQ(hmi_->FindTag(copy_id)->value, 0.0) << "the preview writes only its own copy";
}

}  // namespace
