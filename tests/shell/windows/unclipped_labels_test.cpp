#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_window.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_test_host.h"
#include "editor/properties/property_panel.h"
#include "editor/properties/test_property_host.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model_test_support.h"
#include "runtime/action_trace_panel.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "shell/windows/workbench_settings_window.h"
#include "shell/workbench/runtime_log_window.h"
#include "support/interface_font_gui_test.h"

namespace {

// The workbench's windows at their default size in the interface font.
class UnclippedLabels : public InterfaceFontGuiTest {
protected:
    // A few frames, so that first sizes and auto-fitting have settled.
    template <typename Draw>
    void Frames(Draw draw) {
        for (int frame = 0; frame < 4; ++frame) {
            ImGui::NewFrame();
            draw();
            ImGui::Render();
        }
    }

    // How far the widest row of a window reaches past its visible inside (0: nothing cut).
    static float Overrun(const char* name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        if (window == nullptr) return -1.0f;
        return window->ContentSize.x - window->WorkRect.GetWidth();
    }
};

// "打开工程历史" beside "保留版本数" is shown whole, not as "打".
TEST_F(UnclippedLabels, WorkbenchSettingsShowTheHistoryButtonWhole) {
    bool open = true;
    HmiWorkbenchSettings settings;
    HmiBackupPolicy backup;
    const std::filesystem::path settings_file = std::filesystem::temp_directory_path() / "rididod-unclipped.ini";
    Frames([&] {
        DrawWorkbenchSettingsWindow(WorkbenchSettingsWindowContext{open, true, true, settings, backup, settings_file,
                                                                   "/plant/line1.hmi",
                                                                   [](const std::filesystem::path&) { return true; }});
    });
    EXPECT_LE(Overrun("工作台设置"), 0.5f);
    std::filesystem::remove(settings_file);
}

// The docked property panel at its narrowest (the wide-canvas layout of a 1024 px window): its
// hints and labels are broken into lines that fit it, between Chinese characters or at blanks,
// never inside a Latin word.
TEST_F(UnclippedLabels, PropertyPanelHintsWrapWithinTheNarrowestPanel) {
    constexpr float kNarrowest = 200.0f;
    std::unique_ptr<TestProjectModel> model = MakeModel();
    hmi::EditorState editor;
    TestPropertyHost host{*model};
    bool modified = false;
    // The panel's text as the GUI library logs it: the lines as they are drawn.
    const auto logged = [&] {
        static std::string text;
        ImGui::GetIO().SetClipboardTextFn = [](void*, const char* lines) { text += lines; };
        Frames([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(kNarrowest, 2000.0f));
            text.clear();
            ImGui::LogToClipboard();
            hmi::DrawProperties(*model, editor, host, modified, false);
            ImGui::LogFinish();
        });
        return text;
    };
    // The lines of the log from `at` on that make up `length` bytes of the hint; the last one
    // goes on with the next item.
    const auto hint_lines = [](const std::string& log, std::size_t at, const std::string& hint) {
        std::vector<std::string> lines;
        std::string joined;
        std::size_t line_start = at;
        for (std::size_t i = at; i <= log.size() && joined.size() < hint.size(); ++i) {
            if (i < log.size() && log[i] != '\n') continue;
            if (!joined.empty() && hint[joined.size()] == ' ') joined += ' ';
            lines.push_back(log.substr(line_start, std::min(i - line_start, hint.size() - joined.size())));
            joined += lines.back();
            if (hint.compare(0, joined.size(), joined) != 0) return std::vector<std::string>{};
            // Lines within a tree are logged indented.
            for (line_start = i + 1; line_start < log.size() && log[line_start] == ' ';) ++line_start;
            i = line_start - 1;
        }
        return lines;
    };
    const auto expect_wrapped = [&](const std::string& log, const std::string& hint, float width) {
        std::vector<std::string> lines;
        for (std::size_t at = log.find(hint.substr(0, 3)); at != std::string::npos && lines.empty();
             at = log.find(hint.substr(0, 3), at + 1))
            lines = hint_lines(log, at, hint);
        ASSERT_FALSE(lines.empty()) << "not shown whole, or a word split: " << hint << "\n" << log;
        EXPECT_GT(lines.size(), 1u) << hint;
        for (const std::string& line : lines) EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width) << line;
    };

    model->pages[0].popup = true;
    const std::string page = logged();
    expect_wrapped(page, "运行时页面导航、页签和弹出页都会检查；编辑和离线预览不限制。", kNarrowest);
    expect_wrapped(page, "通过按钮打开，关闭后返回原页面；窗口大小使用设计宽高。", kNarrowest);
    model->pages[0].popup = false;
    expect_wrapped(logged(), "编辑主页时：底层蓝色、中层紫色、上层橙色边框，仅用于区分，不影响运行显示。", kNarrowest);

    HmiWidget number;
    number.id = 7;
    number.type = kHmiWidgetNumericDisplay;
    number.page_id = model->current_page_id;
    model->widgets = {number};
    editor.primary_widget_id = number.id;
    editor.property_pages[number.id] = 0;
    expect_wrapped(logged(), "只限制写入和启动；停止与点动释放不受限制", kNarrowest);
    editor.property_pages[number.id] = 1;
    expect_wrapped(logged(), "按 Bit/数值状态显示内容", kNarrowest);

    // The device window, made narrow: its notes wrap the same way.
    constexpr float kDeviceWindow = 420.0f;
    model->devices = {HmiDevice{}};
    model->devices[0].id = 1;
    model->devices[0].name = "线体PLC";
    HmiDevicePanelState panel;
    TestEditorWindowsHost windows_host{*model};
    int tag_import_device = 0;
    bool open = true;
    static std::string device_log;
    ImGui::GetIO().SetClipboardTextFn = [](void*, const char* lines) { device_log += lines; };
    Frames([&] {
        ImGui::SetWindowSize("通信设备管理", ImVec2(kDeviceWindow, 1600.0f));
        device_log.clear();
        ImGui::LogToClipboard();
        hmi::DrawDevices(*model, panel, tag_import_device, windows_host, open, modified);
        ImGui::LogFinish();
    });
    expect_wrapped(device_log,
                   "此设备包尚未声明为现场认证。含 PLC "
                   "写入绑定的工程在运行前必须完成型号、固件、地址、字节序、失联安全和受控输出验收；"
                   "仅勾选不能替代现场测试。",
                   kDeviceWindow);
}

// The history filters of the action trace, "来源或说明" included, fit its first size.
TEST_F(UnclippedLabels, ActionTraceFiltersFitTheWindow) {
    RuntimeFixture run;
    run.state.show_action_trace = true;
    run.state.action_trace_panel.history_visible = true;
    Frames([&] { hmi::DrawActionTrace(run.state, run.host); });
    EXPECT_LE(Overrun("动作追踪"), 0.5f);
}

// A log line wider than the docked panel can be scrolled to; the buttons above stay in view.
TEST_F(UnclippedLabels, LongRunLogLinesCanBeScrolledTo) {
    HmiLogger logger;
    logger.Write(HmiLogLevel::Warn, "HMI-Project",
                 "initial project not opened: /plant/lines/assembly/line-07/station-12/project-2026-12-12.hmi: "
                 "工程文件不存在或无法读取，请检查路径与权限");
    bool open = true;
    const WorkspaceRect region{0.0f, 600.0f, 420.0f, 260.0f};
    RuntimeLogPlacement placement;
    placement.region = &region;
    Frames([&] { DrawRuntimeLogWindow(logger, true, open, placement); });
    EXPECT_LE(Overrun("运行日志"), 0.5f);
    const ImGuiWindow* log = ImGui::FindWindowByName("运行日志");
    ASSERT_NE(log, nullptr);
    const ImGuiWindow* lines = nullptr;
    for (const ImGuiWindow* child : log->DC.ChildWindows) lines = child;
    ASSERT_NE(lines, nullptr);
    EXPECT_GT(lines->ScrollMax.x, 0.0f);
    EXPECT_TRUE(lines->ScrollbarX);
}

// Scrolled to the end, as it opens, the run log follows the lines that come in; scrolled back,
// it stays where the reader is.
TEST_F(UnclippedLabels, RunLogFollowsNewLinesOnlyWhileScrolledToTheEnd) {
    HmiLogger logger;
    const auto write = [&logger](int count) {
        for (int i = 0; i < count; ++i) logger.Write(HmiLogLevel::Info, "HMI", "line " + std::to_string(i));
    };
    bool open = true;
    const WorkspaceRect region{0.0f, 600.0f, 420.0f, 260.0f};
    RuntimeLogPlacement placement;
    placement.region = &region;
    const auto lines = [] {
        ImGuiWindow* child = nullptr;
        for (ImGuiWindow* window : ImGui::FindWindowByName("运行日志")->DC.ChildWindows) child = window;
        return child;
    };
    write(100);
    Frames([&] { DrawRuntimeLogWindow(logger, true, open, placement); });
    ASSERT_NE(lines(), nullptr);
    ASSERT_GT(lines()->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(lines()->Scroll.y, lines()->ScrollMax.y) << "opens at the newest line";
    const float end = lines()->ScrollMax.y;
    write(20);
    Frames([&] { DrawRuntimeLogWindow(logger, true, open, placement); });
    EXPECT_GT(lines()->ScrollMax.y, end);
    EXPECT_FLOAT_EQ(lines()->Scroll.y, lines()->ScrollMax.y) << "follows the new lines";

    ImGui::SetScrollY(lines(), 40.0f);
    write(20);
    Frames([&] { DrawRuntimeLogWindow(logger, true, open, placement); });
    EXPECT_FLOAT_EQ(lines()->Scroll.y, 40.0f) << "a reader scrolled back is left in place";
}

// The designer's toolbar at a common window width: every button and the help text are seen
// whole (the row breaks where it must), nothing runs past the window's edge.
TEST_F(UnclippedLabels, DesignerToolbarFitsItsWindow) {
    TestProjectModel model;
    hmi::EditorState editor;
    TestDesignerHost host(model, editor);
    model.current_page_id = model.pages.front().id;
    for (const float width : {1200.0f, 760.0f}) {
        SCOPED_TRACE(width);
        bool modified = false;
        Frames([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(width, 700.0f));
            hmi::DrawDesigner(model, editor, host, modified);
        });
        EXPECT_LE(Overrun("运行页面编程器"), 0.5f);
    }
}

}  // namespace
