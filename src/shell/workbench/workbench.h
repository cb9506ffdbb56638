#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/runtime_hmi.h"
#include "display/hmi_image_cache.h"
#include "shell/actions/run_actions.h"
#include "shell/actions/save_actions.h"
#include "shell/entry/handover_inbox.h"
#include "shell/entry/handover_listener.h"
#include "shell/windows/new_project_wizard.h"
#include "shell/windows/runtime_port_dialog.h"
#include "shell/workbench/auto_save_clock.h"
#include "shell/workbench/background_job_slot.h"
#include "shell/workbench/workbench_shell.h"
#include "shell/workbench/workspace.h"
#include "vision/hmi_vision_client.h"
#include "window/frame_pacing.h"
#include "window/graphics_device.h"
#include "window/layout_files.h"

class TextAtlas;

struct ImGuiContext;

// The workbench window with everything it draws: built by Open (window, graphics, GUI, the
// live application object and its services, settings, the initial project), run by Run (the
// frame loop), taken down in order by the destructor.
class Workbench {
public:
    Workbench(WorkbenchShell& shell, HandoverInbox& inbox, std::optional<HandoverListener>& listener);
    ~Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // False when no graphics device can be had (exit code 1); nothing else fails.
    bool Open();
    const std::string& OpenError() const { return device_.error(); }

    // Frames until the window is let go by the close guard.
    void Run();

private:
    void ApplyStartupSettings();
    void OpenInitialProject();
    void SetUpLockedRuntimePort();

    // One pass of the frame loop; false once the loop ends.
    bool Frame();
    void WaitForEvents();
    // The runtime's tick when no frame is built, at the rate communication, alarms and trend
    // sampling need; a change it makes asks for a frame.
    void TickBetweenFrames();
    // After the runtime's tick, in a frame or between frames.
    void NoteTicked(FramePacing::Clock::time_point now);
    FramePacing::Clock::time_point NextTrendSample() const;
    bool HandleCloseRequest();
    void BringWindowForward();
    // True when it carried out a request (its boxes may have taken another).
    bool ApplyHandover();
    void OpenRequestedProject();
    void ShowOpenedProject();
    void FollowRoleAndLock();
    void RunPendingAutoStart();
    void TellHistoryRefusals();
    void BakeNewGlyphs();
    void RehearseShownPage();
    void RehearseOtherPages();
    void DrawUnshownFirstFrame();
    bool DesignerShowsNext() const;
    void DrawGuiFrame(bool shown = true);
    void SaveWithShortcut();
    void RunAutoSave();
    void HandleRunRequests();
    void Shutdown();

    void DrawMenus();
    void DrawShellDialogs();
    void DrawWorkbenchSettings();
    void SwitchRuntimeProject();
    // The start check, then communication, with the vision programs started too when asked.
    void StartRun(bool start_vision);
    bool OpenWithDesktop(const std::string& target);

    bool ConfirmSaveChanges();
    bool ConfirmLockedRunChanges();
    bool ExportRecipesBeforeClose();
    void RememberOpenedProject();
    bool SaveProject(bool save_as);
    bool LoadProject(const std::filesystem::path& project, std::string& notice);
    void OpenOfferedFile(const std::filesystem::path& file);
    void StopRun(bool stop_vision);
    RunVisionLink VisionLink();
    ProjectSaveContext SaveContext();

    WorkbenchShell& shell_;
    HandoverInbox& inbox_;
    std::optional<HandoverListener>& listener_;

    GraphicsDevice device_;
    ImGuiContext* gui_ = nullptr;
    std::optional<LayoutSwitcher> layout_;
    std::unique_ptr<HmiImageCache> project_images_;
    std::unique_ptr<TextAtlas> text_atlas_;
    // The edit generation whose project texts were last handed to the text atlas.
    std::optional<std::uint64_t> text_generation_;
    std::unique_ptr<RuntimeHmi> hmi_;
    std::unique_ptr<HmiVisionClient> vision_;
    std::unique_ptr<HmiImageCache> branding_images_;
    WorkspaceState workspace_;
    RuntimePortDialogState port_dialog_;
    NewProjectWizardState wizard_;
    bool about_open_ = false;
    bool run_information_open_ = false;
    bool workbench_settings_open_ = false;
    AutoSaveClock auto_save_;
    BackgroundJobSlot job_;
    // Diagnostics only (RIDIDOD_FRAME_PACING=off): every frame is built and drawn at the full
    // rate, as before frames followed what is shown; kept to measure what the pacing saves.
    FramePacing pacing_;
    // Asked for in a frame by the menu, the command bar or the notice window; opened before the next.
    std::optional<std::filesystem::path> requested_open_;
    bool opened_ = false;
    bool shut_down_ = false;
};
