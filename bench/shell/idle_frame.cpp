// CPU time of one idle editor frame on the sample project, everything but the present: the
// theme, the main menu, the command bar, the workspace with its edit transaction, the appearance
// and vision link windows, the log and notice windows, and the GUI library's render into draw
// lists.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "app/vision_client.h"
#include "comm/device_session.h"
#include "display/hmi_image_cache.h"
#include "model/logging/hmi_logger.h"
#include "shell/windows/appearance_window.h"
#include "shell/workbench/background_job_slot.h"
#include "shell/workbench/command_bar.h"
#include "shell/workbench/main_menu.h"
#include "shell/workbench/notice_window.h"
#include "shell/workbench/runtime_log_window.h"
#include "shell/workbench/workbench_shell.h"
#include "shell/workbench/workspace.h"
#include "support/interface_font_gui.h"
#include "vision/hmi_vision_client.h"
#include "window/graphics_device.h"
#include "window/theme_style.h"

namespace {

// No graphics context here: the menu's branding icon is missing on disk, so nothing is made.
class NoTextures final : public hmi::platform::TextureFactory {
public:
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override {
        return {nullptr, "no graphics context"};
    }
    void ReleaseTexture(ImTextureID) override {}
};

void IdleEditorFrame(benchmark::State& state) {
    InterfaceFontGui gui;

    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.CreateSampleProject();
    hmi.standalone_host = true;
    for (int line = 0; line < static_cast<int>(state.range(0)); ++line)
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI", "idle frame line " + std::to_string(line));

    WorkbenchShell shell;
    shell.exe_folder = "/nonexistent/rididod-bench";
    shell.data_folder = shell.exe_folder;
    GraphicsDevice device;
    NoTextures textures;
    HmiImageCache branding(textures);
    const std::unique_ptr<HmiVisionClient> vision_owner =
        MakeVisionClient(hmi, shell.exe_folder, shell.data_folder, textures);
    HmiVisionClient& vision = *vision_owner;
    WorkspaceState workspace;
    bool wizard_open = false;
    bool about_open = false;
    bool settings_open = false;
    bool run_information_open = false;
    BackgroundJobSlot jobs;
    const MainMenuContext menu{
        hmi,
        shell,
        device,
        vision,
        branding,
        ShellWindowFlags{&workspace.help_open, &wizard_open, &about_open, &settings_open, &run_information_open},
        jobs,
        [](bool) { return true; },
        [] { return true; },
        [](const std::filesystem::path&) {},
        [](bool) {},
        [] {},
        [] {}};
    const CommandBarContext bar{
        hmi,         shell, device, [](bool) { return true; }, [] { return true; }, [](const std::filesystem::path&) {},
        [](bool) {}, {}};
    for (auto _ : state) {
        ApplyThemeStyle();
        ImGui::NewFrame();
        DrawMainMenu(menu);
        DrawCommandBar(bar);
        WorkspaceFrame frame;
        frame.editor_mode = true;
        frame.devices_open = &shell.devices_open;
        frame.tags_open = &shell.tags_open;
        frame.modified = &shell.mode.changed;
        DrawWorkspace(hmi, workspace, frame);
        DrawAppearanceWindow();
        bool link_changed = false;
        vision.DrawLinkPanel(true, link_changed);
        DrawNoticeWindow(shell.mode.notice, shell.notice_files, nullptr);
        RuntimeLogPlacement placement;
        placement.region = &workspace.regions.log;
        DrawRuntimeLogWindow(HmiLogger::Instance(), true, shell.editor_log_open, placement);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    if (shell.mode.changed) state.SkipWithError("an idle frame changed the project");
}

}  // namespace

// The argument: lines in the runtime log's ring (it holds up to a thousand).
BENCHMARK(IdleEditorFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
