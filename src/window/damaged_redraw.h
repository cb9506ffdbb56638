#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "window/frame_damage.h"

// Draw data that repaint only the changed rectangles of a FrameDamage, for a target that still
// holds the previous frame: each rectangle is first filled with the background, then every
// triangle of the frame that reaches it is drawn again, clipped to it, in the frame's own order.
// Pixels outside the rectangles are left as they are. It is one list holding only the vertices
// those triangles use, so the renderer uploads and transforms no more than it draws.
class DamagedRedraw {
public:
    // The background is drawn with a texel of `white_texture` that is opaque white; the GUI's
    // solid fills use the same texel.
    struct Backdrop {
        ImU32 colour = 0;
        ImTextureID white_texture = nullptr;
        ImVec2 white_uv;
    };

    // Valid until the next call; `frame` (framebuffer `height` pixels high) is not changed and
    // is the one `damage` last compared.
    ImDrawData& Build(const ImDrawData& frame, const FrameDamage& damage, int height, const Backdrop& backdrop);

private:
    // A run of triangles of one changed rectangle drawn alike (clip and texture).
    struct Run {
        PixelRect clip;
        ImTextureID texture = nullptr;
        std::size_t first = 0;  // into the rectangle's corners
        std::size_t end = 0;
    };
    struct RectWork {
        std::vector<std::uint64_t> corners;  // list number << 32 | vertex number, three a triangle
        std::vector<Run> runs;
        bool covered = false;  // an opaque fill hides all that was drawn before it, the background too
    };

    void AddBackdrop(const ImDrawData& frame, const FrameDamage& damage, const Backdrop& backdrop);
    void SortList(int list_number, const ImDrawData& frame, const FrameDamage& damage, int height,
                  const Backdrop& backdrop);
    void AddRect(const ImDrawData& frame, RectWork& work);

    ImDrawList list_{nullptr};
    ImDrawList* lists_[1] = {&list_};
    ImDrawData data_;
    std::vector<RectWork> rects_;
    // The last triangle put into each rectangle: one triangle may reach many of its tiles.
    std::vector<std::uint64_t> last_triangle_;
    std::uint64_t triangle_serial_ = 0;
    std::size_t next_reach_ = 0;
    // Per vertex of the frame (lists one after the other): the batch of vertices that last took
    // it and its number there.
    std::vector<std::size_t> list_starts_;
    std::vector<std::uint64_t> taken_by_;
    std::vector<ImDrawIdx> taken_as_;
    std::uint64_t batch_serial_ = 0;
};
