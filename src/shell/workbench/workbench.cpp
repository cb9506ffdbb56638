#include "shell/workbench/workbench.h"
#include "app/vision_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/project_opener.h"
#include "app/runtime_host.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "display/runtime_page_parts.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_saver.h"
#include "model/settings/recent_projects.h"
#include "model/settings/runtime_serial_settings.h"
#include "platform/process_start.h"
#include "platform/termination_request.h"
#include "runtime/recipe_exchange_file.h"
#include "runtime/runtime_state.h"
#include "shell/actions/login_prompt.h"
#include "shell/actions/run_actions.h"
#include "shell/actions/runtime_project_switch.h"
#include "shell/actions/save_actions.h"
#include "shell/actions/unsaved_copy.h"
#include "shell/program_version.h"
#include "shell/windows/about_window.h"
#include "shell/windows/appearance_window.h"
#include "shell/windows/run_information_window.h"
#include "shell/windows/workbench_settings_window.h"
#include "shell/workbench/command_bar.h"
#include "shell/workbench/file_commands.h"
#include "shell/workbench/main_menu.h"
#include "shell/workbench/notice_window.h"
#include "shell/workbench/page_entry_hold.h"
#include "shell/workbench/runtime_log_window.h"
#include "shell/workbench/window_placement.h"
#include "window/appearance_settings.h"
#include "window/file_dialogs.h"
#include "window/interface_font.h"
#include "window/kept_glyph_slots.h"
#include "window/message_box.h"
#include "window/project_text_usage.h"
#include "window/shell_utilities.h"
#include "window/sized_text.h"
#include "window/string_input.h"
#include "window/text_atlas.h"
#include "window/theme_style.h"

namespace {

constexpr std::chrono::milliseconds kMinimisedPause(20);
constexpr const char* kEditorTitle = "Varodir · HMI工作台";
constexpr const char* kLockedRuntimeTitle = "Varodir · HMI 生产运行";

void Log(HmiLogLevel level, const char* category, const std::string& message) {
    HmiLogger::Instance().Write(level, category, message);
}

// A save writes the file through the application, which then points the history stores at it.
ProjectWriter ProjectFileWriter(RuntimeHmi& hmi) {
    return [&hmi](const std::filesystem::path& target, std::string& error, const HmiBackupPolicy& backup) {
        return hmi.SaveProject(target, error, backup);
    };
}

const char* SwitchOutcomeName(ProjectSwitchOutcome outcome) {
    switch (outcome) {
    case ProjectSwitchOutcome::kLoginRequired: return "login_required";
    case ProjectSwitchOutcome::kKeptByGuard: return "kept_by_guard";
    case ProjectSwitchOutcome::kOpenFailed: return "open_failed";
    case ProjectSwitchOutcome::kSwitched: return "switched";
    case ProjectSwitchOutcome::kAlreadyOpen: return "already_open";
    }
    return "unknown";
}

}  // namespace

Workbench::Workbench(WorkbenchShell& shell, HandoverInbox& inbox, std::optional<HandoverListener>& listener)
    : shell_(shell), inbox_(inbox), listener_(listener) {}

Workbench::~Workbench() { Shutdown(); }

bool Workbench::Open() {
    const bool editor = shell_.mode.editor;
    WindowOptions window;
    window.title = shell_.mode.locked ? kLockedRuntimeTitle : kEditorTitle;
    window.class_name = shell_.mode.editor ? "AI.Rididod.Editor" : "AI.Rididod.Runtime";
    HmiWindowPlacement placement = ReadWindowPlacement(shell_.settings_file, editor);
    if (glfwInit() == GLFW_TRUE) placement = PlaceOnMonitors(placement, DisplayMonitors());
    window.rect = {placement.x, placement.y, placement.width, placement.height};
    window.maximized = placement.maximized;
    if (!device_.Create(window)) {
        Log(HmiLogLevel::Error, "HMI", device_.error());
        return false;
    }

    const char* pacing = std::getenv("RIDIDOD_FRAME_PACING");
    const bool unpaced = pacing != nullptr && std::string_view(pacing) == "off";
    pacing_.set_full_rate(unpaced);
    device_.set_present_every_frame(unpaced);
    gui_ = ImGui::CreateContext();
    ForgetLeftFieldHistories(gui_);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    layout_.emplace(shell_.data_folder, editor);
    layout_->ActivateStartLayout();
    LoadAppearanceSettings(shell_.data_folder);
    ApplyThemeStyle();
    if (shell_.options.theme_preset) OverrideAppearancePreset(*shell_.options.theme_preset);
    LoadInterfaceFont();
    device_.InitGui();
    text_atlas_ = std::make_unique<TextAtlas>(ReadFontFile(kInterfaceFontFile));
    text_atlas_->UseTextures(&device_.textures());
    SetTextAtlas(text_atlas_.get());

    project_images_ = std::make_unique<HmiImageCache>(device_.textures());
    hmi_ = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    vision_ = MakeVisionClient(*hmi_, shell_.exe_folder, shell_.data_folder, device_.textures());
    hmi_->standalone_host = true;
    // A fixed animation clock holds the runtime page's moving symbols still, for screenshots.
    if (const char* clock = std::getenv("RIDIDOD_ANIMATION_CLOCK")) {
        const double seconds = std::strtod(clock, nullptr);
        hmi_->animation_clock = [seconds] { return seconds; };
    }
    hmi_->InstallHostCallbacks(
        [this](const std::filesystem::path& path) {
            return project_images_->LoadProjectPicture(hmi_->ProjectFile(), path);
        },
        [this] { return ChooseFile(device_, false, true, false); }, [this] { project_images_->Clear(); });
    hmi_->choose_report_file = [this](const std::string& type_label, const std::string& proposed_name) {
        return ChooseNewFileOfType(device_, FileDialogFilter{type_label, {"*.csv"}, "csv"}, proposed_name);
    };
    hmi_->choose_svg_file = [this] { return ChooseFileOfType(device_, false, SvgFileFilter(), ""); };
    hmi_->choose_recipe_file = [this](bool save) {
        return ChooseFileOfType(device_, save, FileDialogFilter{"配方JSON", {"*.json"}, "json"}, "配方.json");
    };
    hmi_->choose_tag_import_file = [this] {
        return ChooseFileOfType(device_, false, FileDialogFilter{"PLC标签文件 (*.xml;*.csv)", {"*.xml", "*.csv"}, ""},
                                "");
    };
    hmi_->choose_communication_project = [this] { return ChooseFile(device_, false, false, false); };
    hmi_->choose_alarm_csv = [this](bool save) {
        const FileDialogFilter filter{"报警规则 CSV", {"*.csv"}, "csv"};
        return save ? ChooseNewFileOfType(device_, filter, "HMI-报警规则.csv")
                    : ChooseFileOfType(device_, false, filter, "");
    };
    hmi_->choose_component_file = [this](bool save) {
        return ChooseFileOfType(device_, save, FileDialogFilter{"HMI组件", {"*.hmic"}, "hmic"}, "组件.hmic");
    };
    hmi_->open_folder = [this](const std::filesystem::path& folder) { return OpenWithDesktop(folder.string()); };
    hmi_->show_warning = [this](const std::string& text, const std::string& caption) {
        MessageBoxRequest request;
        request.text = text;
        request.caption = caption;
        request.icon = MessageBoxIcon::warning;
        ShowMessageBox(device_, request);
    };
    hmi_->choose_trend_csv = [this] {
        return ChooseFileOfType(device_, true, FileDialogFilter{"CSV", {"*.csv"}, "csv"}, "趋势.csv");
    };

    shell_.mode.running = false;
    shell_.mode.changed = false;
    shell_.mode.auto_start_pending = shell_.options.auto_start && !shell_.options.configure_port;
    shell_.editor_log_open = true;
    shell_.runtime_log_open = false;
    shell_.devices_open = false;
    shell_.tags_open = false;
    wizard_.choices.theme_index = std::clamp(AppearanceSettings().preset, 0, 2);
    // A build without the maker's images runs without them, quietly.
    branding_images_ = std::make_unique<HmiImageCache>(device_.textures(), hmi_svg::BoundedSvgRendering(), true);

    ApplyStartupSettings();
    shell_.recent = ReadRecentProjects(shell_.settings_file);
    shell_.port_dialog_open = shell_.mode.locked && shell_.options.configure_port;
    OpenInitialProject();
    if (shell_.mode.locked && !hmi_->ProjectFile().empty()) SetUpLockedRuntimePort();
    hmi_->SetRunning(false);
    // Last: the values and states its faces show are those of the first frame.
    ShowOpenedProject();
    device_.SetBetweenFrames([this] {
        TickBetweenFrames();
        return NextTrendSample();
    });
    device_.SetModalLoopStart([this] { hmi_->ReleaseHeldButtons("弹出对话框"); });
    // A second start is answered while a box waits for the user, or it would report a hand-over
    // that then happens as failed; it is applied once the box is answered. The window comes forward
    // at once: a box in a minimised window would wait unseen.
    device_.SetModalLoopTurn([this] {
        if (!listener_) return;
        listener_->Poll(inbox_);
        if (inbox_.TakeBringToFrontRequest()) BringWindowForward();
    });
    opened_ = true;
    return true;
}

void Workbench::ApplyStartupSettings() {
    shell_.settings = ReadWorkbenchSettings(shell_.settings_file);
    shell_.backup = {shell_.settings.versioned_backups, shell_.settings.version_retention};
    workspace_.layout_preset = shell_.settings.editor_layout_preset;
    if (workspace_.layout_preset == kLayoutPresetCustom) return;
    hmi_->editor_layout_preset = workspace_.layout_preset;
    if (shell_.mode.editor && !IsUsableLayoutFile(EditorLayoutFile(shell_.data_folder)))
        hmi_->SetEditorLayoutPreset(workspace_.layout_preset);
}

void Workbench::OpenInitialProject() {
    if (shell_.options.new_project) {
        hmi_->NewProject();
        return;
    }
    std::filesystem::path project = shell_.options.project_path;
    if (project.empty()) project = ReadLastProject(shell_.settings_file);
    if (project.empty()) return;
    std::string message;
    if (OpenProjectFile(*hmi_, project, message)) {
        RememberOpenedProject();
        Log(HmiLogLevel::Info, "HMI-Project", "opened project=" + project.string());
    } else {
        shell_.mode.notice = message;
        Log(HmiLogLevel::Warn, "HMI-Project", "initial project not opened: " + project.string() + ": " + message);
    }
}

void Workbench::SetUpLockedRuntimePort() {
    RuntimeSerialOverride& serial = shell_.serial_override;
    serial.project_ports = CollectProjectSerialPorts(*hmi_);
    if (serial.project_ports.empty()) {
        // No enabled Modbus RTU device: there is no port to choose or to apply, so the port
        // counts as configured and an unattended start does not wait for the dialog.
        shell_.port_dialog_open = false;
        shell_.mode.auto_start_pending = shell_.options.auto_start;
        return;
    }
    const HmiRuntimeSerialSettings saved = ReadRuntimeSerialSettings(shell_.runtime_settings_file);
    serial.device_id = saved.device_id;
    std::string port = saved.port;
    if (!shell_.options.serial_port.empty()) {
        port = ToAsciiString(shell_.options.serial_port);
        shell_.port_dialog_open = false;
    }
    port = NormalizeRuntimeSerialPortText(port);
    serial.port = port;
    shell_.use_project_port = port.empty();
    if (!port.empty() && !ApplyRuntimeSerialOverride(*hmi_, serial, saved.device_id, port)) {
        Log(HmiLogLevel::Warn, "HMI-Runtime", "saved serial override not applied; runtime port configuration required");
        shell_.port_dialog_open = true;
        shell_.mode.auto_start_pending = false;
    }
    if (serial.device_id == 0) {
        if (const HmiDevice* first = FindRuntimeSerialDevice(*hmi_, 0)) serial.device_id = first->id;
    }
}

void Workbench::Run() {
    auto_save_.Start(hmi_->edit_generation, AutoSaveClock::Clock::now());
    while (Frame()) {
    }
}

bool Workbench::Frame() {
    hmi_->TickAccess();
    FollowRoleAndLock();

    WaitForEvents();
    // Without a display nothing more is taken: nothing could be shown of it.
    if (listener_ && !device_.DisplayLost()) listener_->Poll(inbox_);
    // What a second start was told was taken is carried out before a close may end the program;
    // the open the last frame asked for came before any hand-over received since.
    if (!device_.DisplayLost()) {
        OpenRequestedProject();
        // One taken while the box of another asked is carried out as well, before the close.
        while (ApplyHandover() && !device_.DisplayLost()) {
        }
    }
    // One taken before the display went is said to be lost with it.
    if (const std::optional<HmiProjectSwitchRequest> lost = inbox_.TakePendingRequest())
        Log(HmiLogLevel::Warn, "HMI-Host", "project hand-over lost with the display path=" + lost->path.string());
    if (HandleCloseRequest()) return false;
    if (device_.TakeFocusLoss()) hmi_->ReleaseHeldButtons("窗口失去焦点");
    const bool minimised = device_.IsIconified();
    vision_->Tick(!minimised);
    RunPendingAutoStart();
    if (minimised) {
        // Nothing is drawn, so the 20 ms pause alone paces the passes: about 50 a second, so
        // that communication and the links' clocks go on as when the window is shown.
        TickBetweenFrames();
        // An editor minimised is left alone as much as one shown: its changes are saved after the
        // same idle time, not kept unsaved until the window is shown again.
        RunAutoSave();
        std::this_thread::sleep_for(kMinimisedPause);
        return true;
    }
    if (pacing_.FrameDue(FramePacing::Clock::now())) {
        BakeNewGlyphs();
        DrawGuiFrame();
    } else if (pacing_.TickDue(FramePacing::Clock::now())) {
        TickBetweenFrames();
    }
    RehearseOtherPages();
    return true;
}

// Between frames of the runtime view, the pages not shown have their faces recorded a slice at a
// time, so that a switch to one of them shows it by copying, as an open does.
void Workbench::RehearseOtherPages() {
    if (workspace_.editing) return;
    const hmi::DisplayState& display = *hmi_->display_state;
    const std::uint64_t passes_ended = display.other_pages.passes_ended;
    hmi_->RehearseOtherRuntimePages();
    // The first pass of a project opened: how many faces its pages then hold.
    if (passes_ended == 0 && display.other_pages.passes_ended == 1)
        Log(HmiLogLevel::Info, "HMI-Host",
            "faces rehearsed ahead pages=" + std::to_string(hmi_->pages.size()) +
                " kept=" + std::to_string(display.face_cache.size()));
}

void Workbench::WaitForEvents() {
    // Glyphs noted in the last frame are baked and shown at once, not after an idle wait.
    if (text_atlas_->HasPending() || KeptGlyphsAwaiting(*ImGui::GetIO().Fonts)) pacing_.RequestFrameNow();
    device_.WaitForEvents(pacing_.NextWait(FramePacing::Clock::now()));
    if (device_.TakeWindowEvents()) pacing_.RequestFrame();
    if (device_.TakeKeyOrButtonEvents()) pacing_.RequestFrameNow();
}

void Workbench::TickBetweenFrames() {
    // The editor's frames keep communication stopped; only the runtime view ticks.
    if (!workspace_.editing && hmi_->RuntimeTick()) pacing_.RequestFrame();
    NoteTicked(FramePacing::Clock::now());
}

void Workbench::NoteTicked(FramePacing::Clock::time_point now) {
    pacing_.Ticked(now);
    pacing_.TickNeededAt(NextTrendSample());
}

FramePacing::Clock::time_point Workbench::NextTrendSample() const {
    // Each sample is timed from the last one: the loop wakes for it on time.
    const std::int64_t due = hmi_->runtime_state->trend_next_due;
    return due > 0 ? FramePacing::Clock::time_point(std::chrono::nanoseconds(due))
                   : FramePacing::Clock::time_point::max();
}

bool Workbench::HandleCloseRequest() {
    // Without a display nothing can be asked: the program ends in order as after a close the
    // guards let go, and keeps what it could not offer to save as a copy in the data folder.
    if (device_.DisplayLost()) {
        if (shell_.mode.changed) {
            const auto write = [this](const std::filesystem::path& target, std::string& error,
                                      const HmiBackupPolicy& backup) {
                return SaveProjectFile(*hmi_, hmi_->SavedAccess(), target, error, backup);
            };
            KeepUnsavedCopy(write, shell_.data_folder, hmi_->ProjectFile(), "显示连接已断开，无法询问是否保存");
        }
        return true;
    }
    const bool window_close = device_.TakeCloseRequest() || hmi::platform::TakeTerminationRequest();
    const bool menu_close = std::exchange(shell_.close_requested, false);
    if (!window_close && !menu_close) return false;
    pacing_.RequestFrame();
    // A hand-over taken while the guard's box waits might never be applied.
    inbox_.SetRefusing(true);
    const bool job_lets_go = job_.MayClose(shell_.mode.notice);
    // What holds the close is said in the notice, which a minimised window would not show.
    if (!job_lets_go && device_.IsIconified()) BringWindowForward();
    const bool close = job_lets_go && ConfirmSaveChanges();
    inbox_.SetRefusing(false);
    // A close asked for again while the guard's box was open is the same request: after Cancel
    // it must not bring the box back.
    device_.TakeCloseRequest();
    shell_.close_requested = false;
    return close;
}

void Workbench::BringWindowForward() {
    glfwRestoreWindow(device_.window());
    glfwFocusWindow(device_.window());
    pacing_.RequestFrame();
}

bool Workbench::ApplyHandover() {
    if (inbox_.TakeBringToFrontRequest()) BringWindowForward();
    std::optional<HmiProjectSwitchRequest> request = inbox_.TakePendingRequest();
    if (!request) return false;
    pacing_.RequestFrame();
    ProjectSwitchSteps steps;
    steps.has_engineer_role = [this] { return hmi_->HasEngineerRole(); };
    steps.open_login_prompt = [this] { OpenLoginPrompt(*hmi_->runtime_state); };
    steps.confirm_save_changes = [this] { return ConfirmSaveChanges(); };
    steps.stop_communication = [this] { hmi_->SetRunning(false); };
    steps.open_project = [this](const std::filesystem::path& project, std::string& notice) {
        return LoadProject(project, notice);
    };
    steps.remember_recent_project = [this](const std::filesystem::path& project) {
        RememberRecentProject(shell_.recent, shell_.settings_file, project);
    };
    const ProjectSwitchOutcome outcome = ApplyProjectSwitchRequest(*request, hmi_->ProjectFile(), shell_.mode, steps);
    // A hand-over may lock or unlock the run, and the project it opens may log the engineer out.
    if (outcome == ProjectSwitchOutcome::kSwitched)
        ShowOpenedProject();
    else
        FollowRoleAndLock();
    if (outcome == ProjectSwitchOutcome::kAlreadyOpen) BringWindowForward();
    const bool done = outcome == ProjectSwitchOutcome::kSwitched || outcome == ProjectSwitchOutcome::kAlreadyOpen;
    Log(done ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Host",
        std::string("project hand-over ") + SwitchOutcomeName(outcome) + " path=" + request->path.string());
    return true;
}

// An open asked for in the last frame runs here, between frames, as a hand-over's does: the frame
// that asked drew the project it began with to its end, and the first frame of the project opened
// finds its page drawn once and rehearsed.
void Workbench::OpenRequestedProject() {
    if (!requested_open_) return;
    const std::filesystem::path project = *requested_open_;
    requested_open_.reset();
    pacing_.RequestFrame();
    const auto load = [this](const std::filesystem::path& file, std::string& notice) {
        return LoadProject(file, notice);
    };
    if (OpenAsCurrentProject(
            shell_, [this](bool stop_vision) { StopRun(stop_vision); }, load, project))
        ShowOpenedProject();
}

// A project just opened, at a start or later, in the view the role and the mode leave shown: one
// frame drawn and not shown, then its page rehearsed. A minimised window draws nothing.
void Workbench::ShowOpenedProject() {
    FollowRoleAndLock();
    if (!device_.IsIconified()) DrawUnshownFirstFrame();
    RehearseShownPage();
}

// What the role and the mode leave shown, before any frame is drawn: without the engineer's role
// the runtime view, and the runtime's pages told whether the run is locked.
void Workbench::FollowRoleAndLock() {
    if (!hmi_->HasEngineerRole()) {
        shell_.mode.editor = false;
        workbench_settings_open_ = false;
    }
    hmi_->runtime_state->locked_runtime = shell_.mode.locked;
}

void Workbench::RunPendingAutoStart() {
    if (!shell_.mode.auto_start_pending || shell_.mode.editor) return;
    shell_.mode.auto_start_pending = false;
    StartRun(true);
    pacing_.RequestFrame();
}

// A history store that refuses its database keeps no history at all: the operator is told, once.
void Workbench::TellHistoryRefusals() {
    for (const std::string& refusal : hmi_->TakeHistoryRefusals()) AddNoticeLine(shell_.mode.notice, refusal);
}

void Workbench::BakeNewGlyphs() {
    // Before each frame, and as a project opens: the texts of a project opened or edited since, and
    // the characters and sizes first drawn in the last frame, get their glyphs before a frame draws
    // them.
    if (text_generation_ != hmi_->edit_generation) {
        text_generation_ = hmi_->edit_generation;
        TextUsage usage = CollectProjectTextUsage(*hmi_);
        hmi::AddRibbonTexts(usage);
        usage.WantIn(*text_atlas_);
    }
    text_atlas_->BakePending();
}

// The page a project opens on, in the runtime or in the designer, has its faces recorded within
// the open, after the frame drawn unshown and before a frame shows it: the frame copies them. The
// glyphs of the project's texts are baked first, for a face holds the glyphs it was painted with;
// characters only the rehearsal drew (the designer's at its zoom) are baked after it and the faces
// recorded again with them. The page is rehearsed for the canvas of the frame drawn unshown, whose
// faces the rehearsal keeps where their glyphs stand.
void Workbench::RehearseShownPage() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.DisplaySize.x <= 0.0f || io.DisplaySize.y <= 0.0f) io.DisplaySize = device_.WindowSize();
    BakeNewGlyphs();
    const bool designer = DesignerShowsNext();
    const hmi::DisplayState& display = *hmi_->display_state;
    const hmi::FaceCache& faces = designer ? display.designer_faces : display.face_cache;
    const std::size_t rehearsed_before = faces.rehearsed();
    const auto rehearse = [this, designer] {
        if (designer)
            hmi_->RehearseDesignerPage();
        else
            hmi_->RehearseRuntimePage();
    };
    rehearse();
    if (text_atlas_->HasPending()) {
        text_atlas_->BakePending();
        rehearse();
    }
    // What an open that is slow to show first was rehearsed for, and how much of it the rehearsal recorded.
    Log(HmiLogLevel::Info, "HMI-Host",
        std::string("faces rehearsed view=") + (designer ? "designer" : "runtime") + " kept=" +
            std::to_string(faces.size()) + " recorded=" + std::to_string(faces.rehearsed() - rehearsed_before));
}

// Without the engineer's role the next frame shows the runtime view (Frame): at a start, or once a
// project just opened that requires a login has logged the engineer out.
bool Workbench::DesignerShowsNext() const { return shell_.mode.editor && hmi_->HasEngineerRole(); }

// Once a project has opened, at a start or later, one frame is drawn and not shown. The designer's
// canvas takes its place and size from the windows' layout, which only a frame makes, so the page is
// rehearsed for the canvas the first frame shown has. And the faces that frame records lie in the
// draw list where the first frame shown copies them: on a page of thousands of widgets that frame
// then writes none of their vertices again, where otherwise it would write tens of megabytes. It is
// laid out in the view the first frame shown has, and leaves the page to be entered by that frame:
// an auto start runs before it, so the page's "进入" event writes to a running PLC.
void Workbench::DrawUnshownFirstFrame() {
    BakeNewGlyphs();
    DrawGuiFrame(false);
    // It counted as a frame built; the first frame shown is still owed.
    pacing_.RequestFrameNow();
}

void Workbench::DrawGuiFrame(bool shown) {
    hmi_->display_state->page_entry_held = PageEntryHeld(shell_, shown);
    layout_->Follow(shell_.mode.editor);
    layout_->SaveWhenWanted();
    ApplyThemeStyle();
    device_.BeginFrame();
    const bool had_input = FrameHadInput();

    DrawMenus();
    SaveWithShortcut();
    DrawCommandBar(CommandBarContext{*hmi_, shell_, device_, [this](bool save_as) { return SaveProject(save_as); },
                                     [this] { return ConfirmSaveChanges(); },
                                     [this](const std::filesystem::path& project) { requested_open_ = project; },
                                     [this](bool stop_vision) { StopRun(stop_vision); },
                                     [this] { wizard_.open = true; }});

    // The view drawn is the one whose layout is active: a switch made in this frame (the command
    // bar) takes effect with its layout file in the next one, so no window of one view is ever
    // recorded in the other view's file.
    const bool editor_view = layout_->editor_active();
    WorkspaceFrame frame;
    frame.editor_mode = editor_view;
    frame.devices_open = &shell_.devices_open;
    frame.tags_open = &shell_.tags_open;
    frame.modified = &shell_.mode.changed;
    DrawWorkspace(*hmi_, workspace_, frame);
    // The workspace ticked the runtime: a changed value asks for the next frame, and so does a
    // picture still decoding or rendering in the background, which shows in the frame after it is
    // ready (one that takes long, in an idle look after it is).
    const FramePacing::Clock::time_point built = FramePacing::Clock::now();
    pacing_.FrameBuilt(had_input, built);
    NoteTicked(built);
    if (workspace_.runtime_changed || project_images_->LoadsWantFrames() || branding_images_->LoadsWantFrames())
        pacing_.RequestFrame();

    DrawAppearanceWindow();
    bool link_changed = false;
    vision_->DrawLinkPanel(shell_.mode.editor, link_changed);
    if (link_changed) shell_.mode.changed = true;

    job_.Collect(shell_.mode.notice);
    TellHistoryRefusals();
    RunAutoSave();
    DrawWorkbenchSettings();
    HandleRunRequests();

    DrawNoticeWindow(shell_.mode.notice, shell_.notice_files,
                     CurrentFileCommandRules(*hmi_, shell_).file
                         ? std::function<void(const std::filesystem::path&)>(
                               [this](const std::filesystem::path& file) { OpenOfferedFile(file); })
                         : nullptr);
    if (editor_view) {
        RuntimeLogPlacement placement;
        const bool fixed = workspace_.layout_preset != kLayoutPresetCustom;
        if (workspace_.has_log_region) (fixed ? placement.region : placement.first_use) = &workspace_.regions.log;
        DrawRuntimeLogWindow(HmiLogger::Instance(), true, shell_.editor_log_open, placement);
    } else {
        DrawRuntimeLogWindow(HmiLogger::Instance(), false, shell_.runtime_log_open, RuntimeLogPlacement{});
    }
    // The modal dialogs come last: a window that first appears after a modal popup in the same
    // frame trips the GUI library's modal bookkeeping.
    DrawShellDialogs();
    if (shown)
        device_.EndFrame();
    else
        device_.EndUnshownFrame();
}

void Workbench::DrawMenus() {
    MainMenuContext menu{*hmi_,
                         shell_,
                         device_,
                         *vision_,
                         *branding_images_,
                         ShellWindowFlags{&workspace_.help_open, &wizard_.open, &about_open_, &workbench_settings_open_,
                                          &run_information_open_},
                         job_,
                         [this](bool save_as) { return SaveProject(save_as); },
                         [this] { return ConfirmSaveChanges(); },
                         [this](const std::filesystem::path& project) { requested_open_ = project; },
                         [this](bool stop_vision) { StopRun(stop_vision); },
                         [this] { StartRun(false); },
                         [this] { SwitchRuntimeProject(); }};
    DrawMainMenu(menu);
}

void Workbench::DrawShellDialogs() {
    if (shell_.mode.locked) {
        DrawRuntimePortDialog(
            port_dialog_,
            RuntimePortDialogContext{*hmi_, shell_.serial_override, shell_.use_project_port, shell_.port_dialog_open,
                                     shell_.runtime_settings_file, shell_.options.auto_start,
                                     shell_.mode.auto_start_pending, shell_.mode.running, shell_.mode.notice});
        const RunInformationRequest request = DrawRunInformationWindow(RunInformationContext{
            *hmi_, *hmi_->vision_state, run_information_open_, shell_.port_dialog_open, shell_.options.project_name,
            hmi_->ProjectFile(), shell_.mode.running, shell_.options.auto_start, shell_.serial_override});
        if (request == RunInformationRequest::switch_project) SwitchRuntimeProject();
    }
    DrawAboutWindow(AboutWindowContext{about_open_, branding_images_.get(), shell_.exe_folder, kProgramVersion,
                                       shell_.mode.locked, shell_.options.project_name,
                                       [this](const std::string& address) { return OpenWithDesktop(address); }});
    DrawNewProjectWizard(wizard_,
                         NewProjectWizardContext{*hmi_, shell_.mode.running, shell_.mode.changed, shell_.mode.notice});
}

void Workbench::DrawWorkbenchSettings() {
    const WorkbenchSettingsOutcome outcome = DrawWorkbenchSettingsWindow(WorkbenchSettingsWindowContext{
        workbench_settings_open_, hmi_->HasEngineerRole(), shell_.mode.editor, shell_.settings, shell_.backup,
        shell_.settings_file, hmi_->ProjectFile(),
        [this](const std::filesystem::path& folder) { return OpenWithDesktop(folder.string()); }});
    if (outcome.picked_layout_preset < 0) return;
    workspace_.layout_preset = outcome.picked_layout_preset;
    if (outcome.picked_layout_preset == kLayoutPresetCustom) return;
    hmi_->SetEditorLayoutPreset(outcome.picked_layout_preset);
    ImGui::MarkIniSettingsDirty();
}

void Workbench::SwitchRuntimeProject() {
    RuntimeProjectSwitchContext context{shell_.mode.locked, shell_.mode.running, shell_.mode.notice,
                                        shell_.close_requested, shell_.exe_folder};
    const auto confirm = [this] {
        MessageBoxRequest request;
        request.text = kRuntimeProjectSwitchText;
        request.caption = kRuntimeProjectSwitchCaption;
        request.buttons = MessageBoxButtons::yes_no;
        request.icon = MessageBoxIcon::question;
        request.default_button = 1;
        return ShowMessageBox(device_, request) == MessageBoxAnswer::yes;
    };
    AppRuntimeHost host(*hmi_);
    SwitchRuntimeProjectAction(*hmi_, *hmi_->runtime_state, host, context, VisionLink(), confirm);
}

void Workbench::StartRun(bool start_vision) {
    const auto precheck = [this] {
        std::vector<HmiPrecheckIssue> issues = hmi_->PrecheckProject();
        // The locked project passed its check before it ran; what the operator made of its
        // recipes since must not keep production from communicating.
        if (shell_.mode.locked)
            TreatRunRecipeFindingsAsWarnings(issues, RecipesChangedInRun(shell_.opened.recipes, hmi_->recipes));
        return issues;
    };
    if (!CheckRuntimeStart(*hmi_->runtime_state, *hmi_->check_windows, shell_.mode.running, shell_.mode.notice,
                           precheck))
        return;
    AppRuntimeHost host(*hmi_);
    StartRuntimeAction(*hmi_, *hmi_->runtime_state, host, shell_.mode.running, start_vision, VisionLink());
}

bool Workbench::OpenWithDesktop(const std::string& target) {
    return hmi::platform::StartDetachedProgram("/usr/bin/xdg-open", {target}, shell_.exe_folder);
}

void Workbench::SaveWithShortcut() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_S, true)) SaveProject(false);
}

void Workbench::RunAutoSave() {
    AutoSaveClock::Conditions conditions;
    conditions.editor_mode = shell_.mode.editor;
    conditions.auto_save = shell_.settings.auto_save;
    conditions.changed = shell_.mode.changed;
    // The wizard opens only once the guard has let the project go.
    conditions.project_let_go = requested_open_.has_value() || wizard_.open;
    // Asked every pass, drawn or minimised: the file system is looked at only while the editor holds
    // changes with auto-save on.
    conditions.has_path = conditions.editor_mode && conditions.auto_save && conditions.changed &&
                          !OwnSaveFile(hmi_->ProjectFile(), shell_.data_folder).empty();
    conditions.idle_minutes = shell_.settings.auto_save_minutes;
    if (!auto_save_.SaveDue(hmi_->edit_generation, AutoSaveClock::Clock::now(), conditions)) return;
    // Nobody may be looking, and the notice may be replaced before anyone is: the log keeps the outcome.
    const std::string project = hmi_->ProjectFile().string();
    if (SaveProject(false))
        Log(HmiLogLevel::Info, "HMI-Project", "auto-saved project=" + project);
    else
        Log(HmiLogLevel::Warn, "HMI-Project", "auto-save failed project=" + project + ": " + shell_.mode.notice);
}

void Workbench::HandleRunRequests() {
    if (hmi_->TakeStopRequest()) StopRun(true);
    if (hmi_->TakeStartRequest() && !shell_.mode.editor) StartRun(true);
    // "返回视觉" of the designer: the vision side of the workbench is its link window.
    if (hmi_->TakeCanvasRequest()) {
        vision_->link_window_open = true;
        ImGui::SetWindowFocus("视觉连接");
    }
}

RunVisionLink Workbench::VisionLink() {
    RunVisionLink link;
    link.enabled = vision_->enabled;
    link.send_command = [this](int action, int flow) { return vision_->SendCommand(action, flow); };
    link.status_text = [this] { return vision_->status; };
    return link;
}

void Workbench::StopRun(bool stop_vision) {
    AppRuntimeHost host(*hmi_);
    StopRuntimeAction(*hmi_, *hmi_->runtime_state, host, shell_.mode.running, stop_vision, VisionLink());
}

bool Workbench::ConfirmSaveChanges() {
    if (shell_.mode.locked) return ConfirmLockedRunChanges();
    ProjectSaveContext context = SaveContext();
    const auto ask = [this] {
        MessageBoxRequest request;
        request.text = kUnsavedChangesText;
        request.caption = kUnsavedChangesCaption;
        request.buttons = MessageBoxButtons::yes_no_cancel;
        request.icon = MessageBoxIcon::question;
        switch (ShowMessageBox(device_, request)) {
        case MessageBoxAnswer::yes: return UnsavedChangesAnswer::yes;
        case MessageBoxAnswer::no: return UnsavedChangesAnswer::no;
        default: return UnsavedChangesAnswer::cancel;
        }
    };
    return ::ConfirmSaveChanges(*hmi_->runtime_state, ProjectFileWriter(*hmi_), context, ask,
                                [this] { return ChooseFile(device_, true, false, false); });
}

// A locked runtime never saves, so it never offers to: it says what goes with the project and
// offers the recipes' export instead.
bool Workbench::ConfirmLockedRunChanges() {
    const LockedRunChanges changes = DescribeLockedRunChanges(shell_.mode.changed, shell_.opened, hmi_->recipes,
                                                              hmi_->runtime_state->access_session.Config());
    const auto ask = [&] {
        MessageBoxRequest request;
        request.text = LockedRunCloseText(changes);
        request.caption = kLockedCloseCaption;
        request.buttons = changes.recipes ? MessageBoxButtons::yes_no_cancel : MessageBoxButtons::yes_no;
        request.icon = MessageBoxIcon::warning;
        switch (ShowMessageBox(device_, request)) {
        case MessageBoxAnswer::yes: return LockedCloseAnswer::export_and_close;
        case MessageBoxAnswer::no: return changes.recipes ? LockedCloseAnswer::close : LockedCloseAnswer::stay;
        default: return LockedCloseAnswer::stay;
        }
    };
    return DecideLockedRuntimeClose(changes, ask, [this] { return ExportRecipesBeforeClose(); });
}

bool Workbench::ExportRecipesBeforeClose() {
    const std::filesystem::path target = hmi_->choose_recipe_file(true);
    if (target.empty()) return false;
    const std::string failure = ExportRecipeFile(target, hmi_->recipes);
    if (!failure.empty()) {
        shell_.mode.notice = "配方未导出，运行页未关闭：" + failure;
        return false;
    }
    Log(HmiLogLevel::Info, "HMI-Recipe", "recipes exported before close: " + target.string());
    return true;
}

bool Workbench::SaveProject(bool save_as) {
    ProjectSaveContext context = SaveContext();
    return SaveProjectAction(*hmi_->runtime_state, ProjectFileWriter(*hmi_), context, save_as,
                             [this] { return ChooseFile(device_, true, false, false); });
}

ProjectSaveContext Workbench::SaveContext() {
    return ProjectSaveContext{hmi_->ProjectFile(), shell_.mode.changed, shell_.mode.notice,   shell_.mode.locked,
                              shell_.backup,       shell_.recent,       shell_.settings_file, shell_.data_folder};
}

bool Workbench::LoadProject(const std::filesystem::path& project, std::string& notice) {
    std::string message;
    if (!OpenProjectFile(*hmi_, project, message)) {
        notice = message;
        Log(HmiLogLevel::Warn, "HMI-Project", "project not opened: " + project.string() + ": " + message);
        return false;
    }
    RememberOpenedProject();
    Log(HmiLogLevel::Info, "HMI-Project", "opened project=" + project.string());
    return true;
}

// As "文件 → 打开" opens a file: the unsaved-changes guard first.
void Workbench::OpenOfferedFile(const std::filesystem::path& file) {
    if (ConfirmSaveChanges()) requested_open_ = file;
}

void Workbench::RememberOpenedProject() {
    shell_.opened = LockedRunBaseline{hmi_->recipes, hmi_->runtime_state->access_session.Config()};
}

void Workbench::Shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    if (opened_) {
        SaveAppearanceAtExit();
        hmi_->SetRunning(false);
    }
    branding_images_.reset();
    job_.Release();
    vision_.reset();
    hmi_.reset();
    project_images_.reset();
    SetTextAtlas(nullptr);
    text_atlas_.reset();
    if (gui_ != nullptr) {
        if (layout_) layout_->Save();
        device_.ShutdownGui();
        ImGui::DestroyContext(gui_);
        gui_ = nullptr;
    }
    if (opened_)
        WriteWindowPlacement(shell_.settings_file, shell_.options.editor, device_.NormalRect(), device_.IsMaximized());
}
