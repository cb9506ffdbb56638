#include "window/graphics_device.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <thread>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include "model/logging/hmi_logger.h"
#include "platform/display_errors.h"
#include "platform/graphics_driver_residency.h"
#include "window/kept_glyph_slots.h"
#include "window/native_window.h"
#include "window/string_input.h"
#include "window/theme_colors.h"
#include "window/typed_characters.h"

namespace {

constexpr std::chrono::microseconds kFramePeriod(16667);  // 60 frames a second at most
constexpr const char* kGlslVersion = "#version 330 core";
constexpr const char* kLogCategory = "HMI-Window";

std::string& LastGlfwError() {
    static std::string text;
    return text;
}

void RecordGlfwError(int code, const char* description) {
    LastGlfwError() =
        std::string(description ? description : "unknown error") + " (GLFW error " + std::to_string(code) + ")";
}

// A hidden window with an OpenGL 3.3 core context.
void HiddenWindowHints(bool debug_context) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, debug_context ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
}

GLFWwindow* OpenWindow(const WindowOptions& options) {
    HiddenWindowHints(options.debug_context);
    glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.class_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "rididod");
    return glfwCreateWindow(options.rect.width, options.rect.height, options.title.c_str(), nullptr, nullptr);
}

}  // namespace

GraphicsDevice::~GraphicsDevice() {
    // Only while the main GUI context still exists; the orderly way is ShutdownGui before it
    // is destroyed.
    if (ImGui::GetCurrentContext() == main_context_) ShutdownGui();
    hmi::platform::ForgetDisplayErrorHandlers();
    // The maker's thread deletes what it never handed over while the shared context lives.
    if (textures_ != nullptr) textures_->UseMaker(nullptr);
    texture_maker_.reset();
    if (texture_window_ != nullptr) glfwDestroyWindow(texture_window_);
    if (window_ != nullptr) {
        glfwMakeContextCurrent(window_);
        frame_.Release();
        glfwDestroyWindow(window_);
    }
    if (glfw_started_) glfwTerminate();
}

bool GraphicsDevice::Create(const WindowOptions& options) {
    glfwSetErrorCallback(RecordGlfwError);
    glfw_started_ = glfwInit() == GLFW_TRUE;
    if (glfw_started_) window_ = OpenWindow(options);
    if (window_ == nullptr) {
        // The software renderer, as the last resort: it is chosen when the display connection
        // is opened, so the library starts again.
        if (glfw_started_) glfwTerminate();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        glfw_started_ = glfwInit() == GLFW_TRUE;
        if (glfw_started_) window_ = OpenWindow(options);
    }
    if (window_ == nullptr) {
        error_ = "no OpenGL 3.3 graphics device: " + LastGlfwError();
        return false;
    }
    glfwSetWindowUserPointer(window_, this);
    iconified_ = glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE;
    glfwSetWindowCloseCallback(window_, OnClose);
    glfwSetWindowPosCallback(window_, OnMove);
    glfwSetWindowSizeCallback(window_, OnResize);
    InstallEventWatch();
    glfwSetWindowPos(window_, options.rect.x, options.rect.y);
    normal_rect_ = options.rect;
    maximized_ = options.maximized;
    glfwMakeContextCurrent(window_);
    WatchDisplayErrors();
#if defined(__SANITIZE_ADDRESS__)
    hmi::platform::KeepGraphicsDriversLoaded();
#endif
    glfwSwapInterval(1);
    frame_.Start();
    glfwShowWindow(window_);
    textures_ = std::make_unique<hmi::platform::GlTextureFactory>();
    StartTextureMaker(options);
    next_frame_ = std::chrono::steady_clock::now();
    return true;
}

void GraphicsDevice::StartTextureMaker(const WindowOptions& options) {
    if (!options.texture_thread) return;
    HiddenWindowHints(false);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    texture_window_ = glfwCreateWindow(1, 1, "", nullptr, window_);
    std::string reason;
    if (texture_window_ == nullptr) {
        reason = "no second OpenGL context sharing the window's could be made: " + LastGlfwError();
    } else {
        GLFWwindow* shared = texture_window_;
        texture_maker_ = std::make_unique<hmi::platform::GlTextureMaker>([shared](bool current) {
            glfwMakeContextCurrent(current ? shared : nullptr);
            return glfwGetCurrentContext() == (current ? shared : nullptr);
        });
        if (texture_maker_->ok()) {
            textures_->UseMaker(texture_maker_.get());
            return;
        }
        reason = "the texture thread could not use its OpenGL context: " + texture_maker_->error();
        texture_maker_.reset();
        glfwDestroyWindow(std::exchange(texture_window_, nullptr));
    }
    const std::string text = "pictures are sent to the graphics device between frames, a share of a frame each, since ";
    HmiLogger::Instance().Write(HmiLogLevel::Warn, kLogCategory, text + reason);
}

void GraphicsDevice::WatchDisplayErrors() {
    hmi::platform::DisplayErrorHandlers handlers;
    handlers.request_refused = [this](const std::string& text) {
        HmiLogger::Instance().Write(HmiLogLevel::Warn, kLogCategory, text);
        // The refused request may have been a present: the next frames are shown whole.
        frame_.Renew();
        repaint_needed_ = true;
        window_events_ = true;
    };
    handlers.connection_lost = [this](const std::string& cause) {
        HmiLogger::Instance().Write(HmiLogLevel::Error, kLogCategory, cause + "; the program ends");
        window_events_ = true;
    };
    handlers.own_window = NativeWindowId(window_);
    hmi::platform::WatchDisplayErrors(std::move(handlers));
}

void GraphicsDevice::InitGui() {
    main_context_ = ImGui::GetCurrentContext();
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    InstallGuiEventWatch();
    ImGui_ImplOpenGL3_Init(kGlslVersion);
    UploadFontAtlas();
    gui_started_ = true;
}

void GraphicsDevice::UploadFontAtlas() {
    // The renderer would upload the atlas at four bytes a pixel and keep that copy besides the
    // one-byte coverage for the whole run: with the full Chinese range some 70 MiB. The coverage
    // alone goes up, drawn white with it as alpha just as the renderer's texture is, and the
    // atlas lets go of its pixels and font data. The renderer makes its shader and font texture
    // together, so it makes them once from a small stand-in atlas and that texture goes at once.
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* fonts = io.Fonts;
    ImFontAtlas stand_in;
    io.Fonts = &stand_in;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = fonts;

    unsigned char* coverage = nullptr;
    int width = 0;
    int height = 0;
    fonts->GetTexDataAsAlpha8(&coverage, &width, &height);
    const hmi::platform::TextureResult made = textures_->CreateCoverageTexture(coverage, width, height);
    if (made.texture == nullptr) {
        // The renderer's own way, which may fit where the coverage texture did not.
        ImGui_ImplOpenGL3_CreateFontsTexture();
        return;
    }
    font_texture_ = made.texture;
    fonts->SetTexID(font_texture_);
    // Built for good: neither the pixels nor the font file's bytes are read again.
    fonts->ClearTexData();
    fonts->ClearInputData();
}

void GraphicsDevice::ShutdownGui() {
    if (!gui_started_) return;
    if (modal_context_ != nullptr) {
        ImGui::SetCurrentContext(modal_context_);
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(modal_context_);
        modal_context_ = nullptr;
    }
    ImGui::SetCurrentContext(main_context_);
    textures_->ReleaseTexture(std::exchange(font_texture_, nullptr));
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    gui_started_ = false;
}

ImGuiContext* GraphicsDevice::ModalContext() {
    if (modal_context_ != nullptr) return modal_context_;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(main_context_);
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    modal_context_ = ImGui::CreateContext(fonts);
    ForgetLeftFieldHistories(modal_context_);
    ImGui::SetCurrentContext(modal_context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Drawn by the main context's renderer, which handles large meshes.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // Events reach it through the main context's callbacks while it is current.
    ImGui_ImplGlfw_InitForOpenGL(window_, false);
    ImGui::SetCurrentContext(previous);
    return modal_context_;
}

void GraphicsDevice::PollEvents() {
    hmi::platform::KeepWatchingDisplayErrors();
    if (DisplayLost()) return;
    DeliverHeldKeyReleases();
    glfwPollEvents();
}

void GraphicsDevice::WaitForEvents(std::chrono::microseconds longest) {
    hmi::platform::KeepWatchingDisplayErrors();
    if (DisplayLost()) return;
    DeliverHeldKeyReleases();
    if (longest.count() > 0 && !key_or_button_events_)
        glfwWaitEventsTimeout(std::chrono::duration<double>(longest).count());
    else
        glfwPollEvents();
}

void GraphicsDevice::DeliverHeldKeyReleases() {
    for (const HeldKeyReleases::KeyEvent& event : held_key_releases_.TakeDue()) {
        ImGui_ImplGlfw_KeyCallback(window_, event.key, event.scancode, event.action, event.mods);
        OnKeyOrButtonEvent(window_);
    }
}

bool GraphicsDevice::TakeWindowEvents() {
    const std::uint64_t texture_changes = textures_->changes();
    const bool seen = window_events_ || texture_changes != seen_texture_changes_;
    window_events_ = false;
    seen_texture_changes_ = texture_changes;
    return seen;
}

std::chrono::steady_clock::time_point GraphicsDevice::RunBetweenFrames() {
    // A box opened in the middle of a frame (a button's confirmation) waits without it: the
    // frame's code may hold on to the records the work changes.
    if (between_frames_ && (main_context_ == nullptr || !main_context_->WithinFrameScope)) return between_frames_();
    return std::chrono::steady_clock::time_point::max();
}

bool GraphicsDevice::TakeCloseRequest() { return std::exchange(close_requested_, false); }

bool GraphicsDevice::DisplayLost() const { return hmi::platform::DisplayConnectionLost(); }

bool GraphicsDevice::IsIconified() const { return iconified_; }

// A request to a connection that breaks, or broke before, is never answered, and the library
// hands on whatever its unwritten answer held: such an answer is never used. After the loss the
// last known state stands; a size never known is none.
ImVec2 GraphicsDevice::WindowSize() const {
    if (DisplayLost()) return ImVec2(0.0f, 0.0f);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window_, &width, &height);
    if (DisplayLost()) return ImVec2(0.0f, 0.0f);
    return ImVec2(static_cast<float>(width), static_cast<float>(height));
}

bool GraphicsDevice::IsMaximized() const {
    if (DisplayLost()) return maximized_;
    const bool maximized = glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) == GLFW_TRUE;
    if (!DisplayLost()) maximized_ = maximized;
    return maximized_;
}

void GraphicsDevice::NewPlatformFrame() {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 size(std::max(io.DisplaySize.x, 0.0f), std::max(io.DisplaySize.y, 0.0f));
    const ImVec2 scale = io.DisplayFramebufferScale;
    ImGui_ImplGlfw_NewFrame();
    if (!DisplayLost()) return;
    io.DisplaySize = size;
    io.DisplayFramebufferScale = scale;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void GraphicsDevice::BeginFrame() {
    // Kept characters first drawn in the last frame get their glyphs before this one draws them.
    if (font_texture_ != nullptr) PlaceKeptGlyphs(*ImGui::GetIO().Fonts, textures_.get());
    ImGui_ImplOpenGL3_NewFrame();
    NewPlatformFrame();
    ImGui::NewFrame();
    KeysSampled();
}

bool GraphicsDevice::EndFrame() {
    ImGui::Render();
    return Present(ImGui::GetDrawData());
}

bool GraphicsDevice::Present(ImDrawData* draw_data) {
    if (DisplayLost()) return false;
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    if (DisplayLost()) return false;
    const ImVec4 background = AppBackgroundColor();
    const WholePicture whole{width, height, background, textures_->changes()};
    const bool redraw_all = repaint_needed_ || present_every_frame_ || !(whole == shown_whole_);
    damage_.Compare(*draw_data, width, height);
    if (!redraw_all && damage_.rects().empty()) {
        // Built frames keep the pace of drawn ones: events that belong together (a key and its
        // character) reach the same frame, as they do when every frame is drawn.
        WaitForFrameSlot();
        return false;
    }
    shown_whole_ = whole;
    repaint_needed_ = false;
    if (width > 0 && height > 0) {
        ImGuiContext* current = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(main_context_);
        const RetainedFrame::Target target = frame_.Bind(width, height);
        // A triangle is drawn again for every changed rectangle it reaches: past half of the
        // window one pass over everything is cheaper.
        constexpr double kMostOfTheWindow = 0.5;
        const bool partial =
            target == RetainedFrame::Target::kKept && !redraw_all && damage_.ChangedShare() < kMostOfTheWindow;
        if (partial) {
            const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
            const DamagedRedraw::Backdrop backdrop{
                ImGui::ColorConvertFloat4ToU32(ImVec4(background.x, background.y, background.z, 1.0f)), fonts.TexID,
                fonts.TexUvWhitePixel};
            ImGui_ImplOpenGL3_RenderDrawData(&damaged_redraw_.Build(*draw_data, damage_, height, backdrop));
        } else {
            glViewport(0, 0, width, height);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(background.x, background.y, background.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(draw_data);
        }
        const bool shown = frame_.Show(damage_.rects(), !partial);
        ImGui::SetCurrentContext(current);
        if (!shown) glfwSwapBuffers(window_);
    }
    WaitForFrameSlot();
    return true;
}

void GraphicsDevice::WaitForFrameSlot() {
    // Swapping with interval 1 does not pace the loop everywhere (a virtual display has no
    // vertical blank), so the loop keeps its own cap.
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_) {
        std::this_thread::sleep_until(next_frame_);
        next_frame_ += kFramePeriod;
    } else {
        next_frame_ = now + kFramePeriod;
    }
}

void GraphicsDevice::TrackNormalRect() {
    // Asked of the display server: a move or resize may come before the change of state is seen.
    if (DisplayLost() || glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE || IsMaximized()) return;
    WindowRect rect;
    glfwGetWindowPos(window_, &rect.x, &rect.y);
    glfwGetWindowSize(window_, &rect.width, &rect.height);
    if (!DisplayLost()) normal_rect_ = rect;
}

void GraphicsDevice::OnClose(GLFWwindow* window) {
    // Closing is the caller's decision (unsaved changes, a running job).
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->close_requested_ = true;
}

void GraphicsDevice::OnMove(GLFWwindow* window, int, int) {
    static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->TrackNormalRect();
}

void GraphicsDevice::OnResize(GLFWwindow* window, int, int) {
    static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->TrackNormalRect();
    OnRepaintEvent(window);
}

void GraphicsDevice::OnRepaintEvent(GLFWwindow* window) {
    auto* device = static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window));
    device->window_events_ = true;
    device->repaint_needed_ = true;
}

void GraphicsDevice::OnInputEvent(GLFWwindow* window) {
    static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->window_events_ = true;
}

void GraphicsDevice::OnKeyOrButtonEvent(GLFWwindow* window) {
    auto* device = static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window));
    device->window_events_ = true;
    device->key_or_button_events_ = true;
}

void GraphicsDevice::InstallEventWatch() {
    // Exposed, resized, minimised or restored: the picture must be drawn again even when it is
    // unchanged, since the screen may have lost it.
    glfwSetWindowRefreshCallback(window_, OnRepaintEvent);
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* window, int, int) { OnRepaintEvent(window); });
    // Followed here rather than asked of the display server: the frame loop asks on every pass,
    // and each question is a round trip that wakes the loop again.
    glfwSetWindowIconifyCallback(window_, [](GLFWwindow* window, int iconified) {
        static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->iconified_ = iconified == GLFW_TRUE;
        OnRepaintEvent(window);
    });
    glfwSetWindowMaximizeCallback(window_, [](GLFWwindow* window, int) { OnRepaintEvent(window); });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* window, double, double) { OnInputEvent(window); });
    glfwSetDropCallback(window_, [](GLFWwindow* window, int, const char**) { OnInputEvent(window); });
}

void GraphicsDevice::InstallGuiEventWatch() {
    // Set over the GUI back end's own callbacks and calling them: the back end hands an event on
    // to an earlier callback only for the main GUI context, not while a modal box's context is
    // current, and a box must notice its keys as much as the main loop.
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* window, int focused) {
        ImGui_ImplGlfw_WindowFocusCallback(window, focused);
        if (focused == 0) static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window))->focus_lost_ = true;
        OnRepaintEvent(window);
    });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* window, int entered) {
        ImGui_ImplGlfw_CursorEnterCallback(window, entered);
        OnInputEvent(window);
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* window, int button, int action, int mods) {
        ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
        OnKeyOrButtonEvent(window);
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* window, double x, double y) {
        ImGui_ImplGlfw_ScrollCallback(window, x, y);
        OnInputEvent(window);
    });
    glfwSetKeyCallback(window_, [](GLFWwindow* window, int key, int scancode, int action, int mods) {
        auto* device = static_cast<GraphicsDevice*>(glfwGetWindowUserPointer(window));
        if (device->held_key_releases_.PassNow({key, scancode, action, mods}))
            ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
        OnKeyOrButtonEvent(window);
    });
    glfwSetCharCallback(window_, [](GLFWwindow* window, unsigned int character) {
        QueueTypedCharacter(character);
        OnInputEvent(window);
    });
}
