#include "display/face_rehearsal.h"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "display/display_state.h"
#include "display/draw_list_room.h"
#include "display/runtime_page_parts.h"

namespace hmi {

namespace {

// The shown context's style as its frames begin: inside a frame, a menu's or window's pushed
// variables and colours are taken back for the copy and put again.
template <typename T>
std::vector<T> Copied(const ImVector<T>& stack) {
    return {stack.begin(), stack.end()};
}

template <typename T>
void PutBack(ImVector<T>& stack, const std::vector<T>& items) {
    stack.resize(static_cast<int>(items.size()));
    std::copy(items.begin(), items.end(), stack.begin());
}

ImGuiStyle StyleOutsidePushes(ImGuiContext& shown) {
    const ImGuiStyle pushed = shown.Style;
    const std::vector<ImGuiStyleMod> variables = Copied(shown.StyleVarStack);
    const std::vector<ImGuiColorMod> colors = Copied(shown.ColorStack);
    ImGui::PopStyleVar(static_cast<int>(variables.size()));
    ImGui::PopStyleColor(static_cast<int>(colors.size()));
    ImGuiStyle outside = shown.Style;
    // A disabled group fades the alpha past the stack, keeping the one it found. An alpha pushed
    // before the group was taken back above; one pushed inside it was taken back to the faded one.
    if (shown.DisabledStackSize > 0) {
        const ImGuiStyleMod* first_alpha = nullptr;
        for (const ImGuiStyleMod& variable : variables)
            if (variable.VarIdx == ImGuiStyleVar_Alpha && first_alpha == nullptr) first_alpha = &variable;
        if (first_alpha == nullptr || first_alpha->BackupFloat[0] == shown.DisabledAlphaBackup * outside.DisabledAlpha)
            outside.Alpha = shown.DisabledAlphaBackup;
    }
    shown.Style = pushed;
    PutBack(shown.StyleVarStack, variables);
    PutBack(shown.ColorStack, colors);
    return outside;
}

}  // namespace

void RunInRehearsalContext(const std::function<void()>& draw) {
    ImGuiContext* const shown = ImGui::GetCurrentContext();
    if (shown == nullptr || !ImGui::GetIO().Fonts->IsBuilt()) return;
    const ImGuiIO& shown_io = ImGui::GetIO();
    const ImGuiStyle shown_style = StyleOutsidePushes(*shown);
    // The rehearsal's frame unlocks the shared atlas as it ends; a frame it was asked in keeps it
    // locked.
    const bool atlas_locked = shown_io.Fonts->Locked;
    ImGuiContext* const rehearsal = ImGui::CreateContext(shown_io.Fonts);
    ImGui::SetCurrentContext(rehearsal);
    // What a face's key holds of its surroundings comes from these: the same font, the same
    // tessellation and anti-aliasing, the same renderer's abilities.
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = shown_io.DisplaySize;
    io.DeltaTime = shown_io.DeltaTime > 0.0f ? shown_io.DeltaTime : 1.0f / 60.0f;
    io.BackendFlags = shown_io.BackendFlags;
    io.FontDefault = shown_io.FontDefault;
    io.FontGlobalScale = shown_io.FontGlobalScale;
    ImGui::GetStyle() = shown_style;
    // A blink without the host's clock follows the GUI's time: the rehearsal's frame has the time of
    // the frame it was asked in, or of the next one.
    ImGui::GetCurrentContext()->Time = shown->WithinFrameScope ? shown->Time - io.DeltaTime : shown->Time;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##face_rehearsal", nullptr, flags)) draw();
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(rehearsal);
    ImGui::SetCurrentContext(shown);
    ImGui::GetIO().Fonts->Locked = atlas_locked;
}

void RehearsePageFaces(HmiProjectModel& model, DisplayState& display, DisplayHost& host) {
    RunInRehearsalContext([&] { RehearsePageCanvas(model, display, host); });
}

namespace {

// The draw list of the runtime page's canvas, as its last frame left it; null without one.
ImDrawList* CanvasList(const DisplayState& display) {
    ImGuiWindow* const canvas = ImGui::GetCurrentContext() != nullptr && display.page_canvas_window != 0
                                    ? ImGui::FindWindowByID(display.page_canvas_window)
                                    : nullptr;
    return canvas != nullptr ? canvas->DrawList : nullptr;
}

// A step of the room the largest page needs in the canvas's list, once a pass has ended.
void KeepRoomForTheLargestPage(DisplayState& display) {
    OtherPagesRehearsal& pages = display.other_pages;
    ImDrawList* const list = pages.room_pending ? CanvasList(display) : nullptr;
    if (list != nullptr) pages.room_pending = RoomAheadStep(*list, pages.largest_page, pages.room_writing);
}

}  // namespace

void RehearseOtherPageFaces(HmiProjectModel& model, DisplayState& display, DisplayHost& host,
                            std::int64_t nanoseconds) {
    const bool settled = display.face_cache.deferred() == 0;
    // A call either records a slice or readies the room, so that no call adds both to the time
    // between two frames.
    if (!display.page_canvas_corner || !OtherPagesSliceDue(display.other_pages, display.face_cache.frame(), settled)) {
        KeepRoomForTheLargestPage(display);
        return;
    }
    const std::uint64_t passes_ended = display.other_pages.passes_ended;
    RunInRehearsalContext([&] { RehearseOtherPagesCanvas(model, display, host, nanoseconds); });
    if (display.other_pages.passes_ended != passes_ended) display.other_pages.room_pending = true;
}

}  // namespace hmi
