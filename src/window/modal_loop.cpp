#include "window/modal_loop.h"

#include <chrono>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "window/frame_pacing.h"
#include "window/graphics_device.h"
#include "window/theme_style.h"

namespace {

constexpr std::chrono::milliseconds kIconifiedPause(20);

// Key releases that happened in the other context never reached this one; without this a key
// that opened the box would stay down (and repeat) after it.
void SyncKeyboard(GLFWwindow* window) {
    ImGuiIO& io = ImGui::GetIO();
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST && key < IM_ARRAYSIZE(io.KeysDown); ++key)
        io.KeysDown[key] = glfwGetKey(window, key) == GLFW_PRESS;
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

}  // namespace

bool RunModalLoop(GraphicsDevice& owner, const std::function<bool()>& draw_frame) {
    ImGuiContext* caller = ImGui::GetCurrentContext();
    if (caller == owner.ModalContext()) return false;
    owner.StartModalLoop();
    // The shared font texture is made by the main renderer's first frame; make sure it exists.
    ImGui::SetCurrentContext(owner.MainContext());
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::SetCurrentContext(owner.ModalContext());
    SyncKeyboard(owner.window());

    // A box left waiting for its answer is an idle window like any other: after a second
    // without input it builds only a few frames a second and draws none that show nothing new.
    // It opens at the full rate, so it appears and sizes itself at once. The owner's work
    // between frames (the runtime's tick) goes on meanwhile.
    FramePacing pacing;
    pacing.NoteInput(FramePacing::Clock::now());
    bool done = false;
    // A box cannot be answered once the display is gone; the caller's loop then ends.
    while (!done && !owner.DisplayLost()) {
        owner.WaitForEvents(pacing.NextWait(FramePacing::Clock::now()));
        owner.TurnModalLoop();
        if (owner.TakeWindowEvents()) pacing.RequestFrame();
        if (owner.TakeKeyOrButtonEvents()) pacing.RequestFrameNow();
        if (pacing.TickDue(FramePacing::Clock::now())) {
            const FramePacing::Clock::time_point needed = owner.RunBetweenFrames();
            pacing.Ticked(FramePacing::Clock::now());
            pacing.TickNeededAt(needed);
        }
        if (owner.IsIconified()) {
            std::this_thread::sleep_for(kIconifiedPause);
            continue;
        }
        if (!pacing.FrameDue(FramePacing::Clock::now())) continue;
        ApplyThemeStyle();
        owner.NewPlatformFrame();
        ImGui::NewFrame();
        owner.KeysSampled();
        pacing.FrameBuilt(FrameHadInput(), FramePacing::Clock::now());
        done = draw_frame();
        ImGui::Render();
        owner.Present(ImGui::GetDrawData());
    }

    ImGui::SetCurrentContext(caller);
    SyncKeyboard(owner.window());
    return true;
}
