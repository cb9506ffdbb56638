#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <imgui.h>

#include "platform/gl_texture_maker.h"
#include "platform/texture_factory.h"
#include "window/damaged_redraw.h"
#include "window/frame_damage.h"
#include "window/held_key_releases.h"
#include "window/retained_frame.h"

struct GLFWwindow;

// The main window and its graphics objects: a GLFW window with an OpenGL 3.3 core context
// (Mesa's software renderer when no hardware path exists), the GUI library's GLFW and OpenGL 3
// back ends, and the textures of the GUI. GUI thread only.

struct WindowRect {
    int x = 80;
    int y = 60;
    int width = 1440;
    int height = 920;
};

struct WindowOptions {
    std::string title;       // UTF-8
    std::string class_name;  // the X11 class, for example "AI.Rididod.Editor"
    WindowRect rect;         // client area
    bool maximized = false;
    bool debug_context = false;  // an OpenGL debug context, whose errors a debug callback hears
    // Pictures' textures made on a thread of their own, on a hidden window's context that shares
    // the main one's; off (or when that context cannot be had), they are made between frames.
    bool texture_thread = true;
};

class GraphicsDevice {
public:
    GraphicsDevice() = default;
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // Opens and shows the window with its context. False with error() set when no OpenGL 3.3
    // context can be had at all; the caller then ends with exit code 1.
    bool Create(const WindowOptions& options);
    const std::string& error() const { return error_; }

    // Starts both GUI back ends on the current GUI context (fonts added before); ShutdownGui
    // stops them again (and ends the modal context) before that context is destroyed.
    void InitGui();
    void ShutdownGui();

    // Delivers the window's events. A close request is never acted on here: it is kept for the
    // caller (TakeCloseRequest) and the window stays open.
    void PollEvents();
    // Like PollEvents, but first waits up to `longest` for an event to arrive (zero: no wait).
    void WaitForEvents(std::chrono::microseconds longest);
    // Whether the window saw any event (input, expose, resize, focus) or a texture was made or
    // released since the last call: what is shown may have changed.
    bool TakeWindowEvents();
    // Whether a key or a mouse button went down or up since the last call.
    bool TakeKeyOrButtonEvents() { return std::exchange(key_or_button_events_, false); }
    // Whether the window lost the input focus since the last call: a button held then may never
    // see its release.
    bool TakeFocusLoss() { return std::exchange(focus_lost_, false); }
    // The work when the main context's frames stop for a modal box's own loop: whatever the
    // pointer holds there is taken away without that context ever seeing it let go.
    void SetModalLoopStart(std::function<void()> work) { modal_loop_start_ = std::move(work); }
    void StartModalLoop() {
        if (modal_loop_start_) modal_loop_start_();
    }
    // The work at every turn of a box's own loop, also of a box opened in the middle of a frame:
    // work that must not wait for the box's answer and changes no record the frame may hold (a
    // second start's hand-over is answered and the window brought forward; what it hands over is
    // applied between frames, after the box).
    void SetModalLoopTurn(std::function<void()> work) { modal_loop_turn_ = std::move(work); }
    void TurnModalLoop() {
        if (modal_loop_turn_) modal_loop_turn_();
    }
    // The work a frame loop does between frames (the runtime's tick), also while a modal box
    // opened between frames (the close guard's) runs its own loop. The work tells when it is next
    // needed before its period is up (a trend sample), else the latest time point.
    using BetweenFrames = std::function<std::chrono::steady_clock::time_point()>;
    void SetBetweenFrames(BetweenFrames work) { between_frames_ = std::move(work); }
    // When the work is next needed; the latest time point when it did not run.
    std::chrono::steady_clock::time_point RunBetweenFrames();
    bool TakeCloseRequest();
    // The connection to the display server is gone: nothing can be shown or asked any more, and
    // the program ends in order as when its close is let go.
    bool DisplayLost() const;
    bool IsIconified() const;
    bool IsMaximized() const;
    // The window's size in the GUI's units, as each frame gives the GUI context.
    ImVec2 WindowSize() const;
    // The last position and size the window had while neither minimised nor maximised.
    WindowRect NormalRect() const { return normal_rect_; }

    // One GUI frame: the back ends' new frame and the library's; then rendering, the clear to
    // the application background, the draw, the swap and the frame cap.
    void BeginFrame();
    // The window back end's part of a new frame (here or in the modal loop) for the current GUI
    // context: its size and the pointer, asked of the display server.
    void NewPlatformFrame();
    // After the GUI library's new frame (here or in the modal loop): the frame has seen the keys
    // pressed so far, whose held releases the next poll hands on.
    void KeysSampled() { held_key_releases_.FrameSampled(); }
    // False when the frame showed nothing new and was not drawn (see Present).
    bool EndFrame();
    // Ends a frame that is laid out and never shown: nothing is drawn or swapped.
    void EndUnshownFrame() { ImGui::Render(); }

    // Clears to the application background, draws the given draw data with the main context's
    // renderer, swaps and waits for the frame cap. Also serves the modal loop's own context.
    // A frame whose picture is the one on the screen is not drawn again, unless the window was
    // exposed, resized or refocused since; false then. Of a frame that changes part of the
    // picture only that part is drawn again, over the picture kept from the last frame.
    bool Present(ImDrawData* draw_data);
    // Draws every frame, changed or not (a diagnostic switch).
    void set_present_every_frame(bool every) { present_every_frame_ = every; }

    // The GUI context of the modal loop (made on first use; shares the main context's fonts)
    // and the main GUI context.
    ImGuiContext* ModalContext();
    ImGuiContext* MainContext() const { return main_context_; }

    GLFWwindow* window() const { return window_; }
    hmi::platform::TextureFactory& textures() { return *textures_; }

private:
    static void OnClose(GLFWwindow* window);
    static void OnMove(GLFWwindow* window, int x, int y);
    static void OnResize(GLFWwindow* window, int width, int height);
    static void OnRepaintEvent(GLFWwindow* window);
    static void OnInputEvent(GLFWwindow* window);
    static void OnKeyOrButtonEvent(GLFWwindow* window);
    void InstallEventWatch();
    void WatchDisplayErrors();
    void InstallGuiEventWatch();
    void UploadFontAtlas();
    void StartTextureMaker(const WindowOptions& options);
    void TrackNormalRect();
    void WaitForFrameSlot();
    void DeliverHeldKeyReleases();

    GLFWwindow* window_ = nullptr;
    bool glfw_started_ = false;
    bool gui_started_ = false;
    bool close_requested_ = false;
    bool iconified_ = false;
    // As last answered by the display server.
    mutable bool maximized_ = false;
    WindowRect normal_rect_;
    std::string error_;
    ImGuiContext* main_context_ = nullptr;
    ImGuiContext* modal_context_ = nullptr;
    std::unique_ptr<hmi::platform::GlTextureFactory> textures_;
    GLFWwindow* texture_window_ = nullptr;
    std::unique_ptr<hmi::platform::GlTextureMaker> texture_maker_;
    // The main context's font atlas, one byte of coverage a pixel; null while the renderer's
    // own four-byte texture stands in.
    ImTextureID font_texture_ = nullptr;
    std::chrono::steady_clock::time_point next_frame_;
    BetweenFrames between_frames_;
    std::function<void()> modal_loop_start_;
    std::function<void()> modal_loop_turn_;
    bool window_events_ = true;
    bool key_or_button_events_ = false;
    bool focus_lost_ = false;
    bool repaint_needed_ = true;
    bool present_every_frame_ = false;
    std::uint64_t seen_texture_changes_ = 0;
    // What, besides the draw data, makes the whole picture: a change redraws everything.
    struct WholePicture {
        int width = 0;
        int height = 0;
        ImVec4 background;
        std::uint64_t texture_changes = 0;

        bool operator==(const WholePicture& other) const {
            return width == other.width && height == other.height && background.x == other.background.x &&
                   background.y == other.background.y && background.z == other.background.z &&
                   texture_changes == other.texture_changes;
        }
    };
    WholePicture shown_whole_;
    FrameDamage damage_;
    DamagedRedraw damaged_redraw_;
    RetainedFrame frame_;
    HeldKeyReleases held_key_releases_;
};
