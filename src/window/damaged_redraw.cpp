/*
 * Sorts a frame's triangles into work lists, one for each changed rectangle, and turns these into
 * the commands of a single draw list. SortList gathers corners and runs in frame order and marks
 * covered rectangles, AddBackdrop fills the uncovered ones, and AddRect copies the vertices and
 * emits the commands. SortList has to come first because AddBackdrop reads its covered flags, and
 * AddBackdrop precedes AddRect so that the fill lies underneath. The vertex tables survive from
 * call to call; growing serial numbers tell old entries from current ones, so the tables need no
 * clearing.
 */
#include "window/damaged_redraw.h"

#include <algorithm>
#include <limits>

namespace {

// Goes from framebuffer pixels back to ImGui's display coordinates: with scale 2 and offset 10,
// pixel 40 becomes 40 / 2 + 10 = 30.
ImVec4 ClipOf(const PixelRect& rect, const ImDrawData& data) {
    const ImVec2 offset = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    return ImVec4(static_cast<float>(rect.x0) / scale.x + offset.x, static_cast<float>(rect.y0) / scale.y + offset.y,
                  static_cast<float>(rect.x1) / scale.x + offset.x, static_cast<float>(rect.y1) / scale.y + offset.y);
}

// Without an overlap the result has x0 >= x1 or y0 >= y1; it is not normalised.
PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Whether triangles `first` and `first` + 3 of the command are a solid opaque rectangle, as the GUI
// fills one (corners a b c, a c d of an axis-aligned box), that covers every pixel of `area`.
bool HidesArea(const ImDrawList& list, const ImDrawCmd& command, unsigned int first, const ImDrawData& frame,
               const PixelRect& scissor, const PixelRect& area, ImVec2 white_uv) {
    const ImDrawIdx* index = list.IdxBuffer.Data + command.IdxOffset + first;
    // The two triangles must share corners a and c: indices 0 1 2 0 2 3 pass, because the fourth
    // repeats the first and the fifth repeats the third.
    if (index[3] != index[0] || index[4] != index[2]) return false;
    const ImDrawVert* base = list.VtxBuffer.Data + command.VtxOffset;
    const ImDrawVert& a = base[index[0]];
    const ImDrawVert& b = base[index[1]];
    const ImDrawVert& c = base[index[2]];
    const ImDrawVert& d = base[index[5]];
    for (const ImDrawVert* corner : {&a, &b, &c, &d}) {
        // A corner that is not fully opaque, or that samples another texel, could let earlier
        // drawing show through.
        if ((corner->col & IM_COL32_A_MASK) != IM_COL32_A_MASK || corner->uv.x != white_uv.x ||
            corner->uv.y != white_uv.y)
            return false;
    }
    // The sides must run horizontally, vertically, horizontally, vertically. The box may start at
    // any of its corners, which is why min and max are taken below.
    if (b.pos.y != a.pos.y || c.pos.x != b.pos.x || d.pos.y != c.pos.y || d.pos.x != a.pos.x) return false;
    // A fill that its own scissor cuts off inside the area would hide only part of it.
    if (scissor.x0 > area.x0 || scissor.y0 > area.y0 || scissor.x1 < area.x1 || scissor.y1 < area.y1) return false;
    // Every pixel centre of the area lies strictly inside the box.
    const ImVec2 offset = frame.DisplayPos;
    const ImVec2 scale = frame.FramebufferScale;
    const float left = (std::min(a.pos.x, c.pos.x) - offset.x) * scale.x;
    const float right = (std::max(a.pos.x, c.pos.x) - offset.x) * scale.x;
    const float top = (std::min(a.pos.y, c.pos.y) - offset.y) * scale.y;
    const float bottom = (std::max(a.pos.y, c.pos.y) - offset.y) * scale.y;
    // Pixel n has its centre at n + 0.5 and x1 is exclusive: for an area from 10 to 20 the box
    // must begin before 10.5 and end after 19.5.
    return left < static_cast<float>(area.x0) + 0.5f && right > static_cast<float>(area.x1) - 0.5f &&
           top < static_cast<float>(area.y0) + 0.5f && bottom > static_cast<float>(area.y1) - 0.5f;
}

// The most vertices one command may number with the index type.
constexpr std::size_t kCommandVertices = static_cast<std::size_t>(std::numeric_limits<ImDrawIdx>::max()) + 1;

}  // namespace

ImDrawData& DamagedRedraw::Build(const ImDrawData& frame, const FrameDamage& damage, int height,
                                 const Backdrop& backdrop) {
    // ImVector's resize(0) keeps the allocated memory, where clear() would free it.
    list_.VtxBuffer.resize(0);
    list_.IdxBuffer.resize(0);
    list_.CmdBuffer.resize(0);
    const std::size_t rect_count = damage.rects().size();
    // The vector only grows, so the corner and run buffers inside keep their capacity; entries
    // past rect_count may hold old work and are not read.
    if (rects_.size() < rect_count) rects_.resize(rect_count);
    for (std::size_t r = 0; r < rect_count; ++r) {
        rects_[r].corners.clear();
        rects_[r].runs.clear();
        rects_[r].covered = false;
    }
    // Zero matches no triangle, since the serial is raised before its first use.
    last_triangle_.assign(rect_count, 0);
    // Running totals of the vertex counts: lists of 100 and 50 vertices give 0, 100, 150, and the
    // last entry is the frame's total.
    list_starts_.assign(1, 0);
    for (int i = 0; i < frame.CmdListsCount; ++i)
        list_starts_.push_back(list_starts_.back() + static_cast<std::size_t>(frame.CmdLists[i]->VtxBuffer.Size));
    // Old entries can stay because batch_serial_ is not reset between calls; new ones start at 0,
    // which no batch uses.
    if (taken_by_.size() < list_starts_.back()) {
        taken_by_.resize(list_starts_.back(), 0);
        taken_as_.resize(list_starts_.back(), 0);
    }
    // This position runs on across the lists, so SortList must be called for them in frame order.
    next_reach_ = 0;
    for (int i = 0; i < frame.CmdListsCount; ++i) SortList(i, frame, damage, height, backdrop);
    AddBackdrop(frame, damage, backdrop);
    // The rectangles share no pixel, so each is drawn on its own, its runs in the frame's order.
    for (std::size_t r = 0; r < rect_count; ++r) AddRect(frame, rects_[r]);
    data_.Valid = true;
    data_.CmdLists = lists_;
    data_.CmdListsCount = 1;
    data_.TotalVtxCount = list_.VtxBuffer.Size;
    data_.TotalIdxCount = list_.IdxBuffer.Size;
    data_.DisplayPos = frame.DisplayPos;
    data_.DisplaySize = frame.DisplaySize;
    data_.FramebufferScale = frame.FramebufferScale;
    return data_;
}

void DamagedRedraw::AddBackdrop(const ImDrawData& frame, const FrameDamage& damage, const Backdrop& backdrop) {
    // Four vertices a rectangle: the quads fill up the first commands' index range.
    std::size_t start = 0;
    const std::vector<PixelRect>& rects = damage.rects();
    while (start < rects.size()) {
        // With a 16-bit index type a command numbers 65536 vertices, hence at most 16384
        // rectangles.
        const std::size_t end = std::min(rects.size(), start + kCommandVertices / 4);
        std::size_t numbered = 0;
        ImDrawCmd command;
        // The clip can span the whole display because the quads themselves end at the rectangles'
        // edges.
        command.ClipRect = ImVec4(frame.DisplayPos.x, frame.DisplayPos.y, frame.DisplayPos.x + frame.DisplaySize.x,
                                  frame.DisplayPos.y + frame.DisplaySize.y);
        command.TextureId = backdrop.white_texture;
        command.VtxOffset = static_cast<unsigned int>(list_.VtxBuffer.Size);
        command.IdxOffset = static_cast<unsigned int>(list_.IdxBuffer.Size);
        for (std::size_t r = start; r < end; ++r) {
            // The opaque fill kept by SortList paints over the whole rectangle, so a background
            // quad here would be wasted.
            if (rects_[r].covered) continue;
            const ImVec4 corners = ClipOf(rects[r], frame);
            const auto first = static_cast<ImDrawIdx>(numbered);
            numbered += 4;
            list_.VtxBuffer.push_back(ImDrawVert{ImVec2(corners.x, corners.y), backdrop.white_uv, backdrop.colour});
            list_.VtxBuffer.push_back(ImDrawVert{ImVec2(corners.z, corners.y), backdrop.white_uv, backdrop.colour});
            list_.VtxBuffer.push_back(ImDrawVert{ImVec2(corners.z, corners.w), backdrop.white_uv, backdrop.colour});
            list_.VtxBuffer.push_back(ImDrawVert{ImVec2(corners.x, corners.w), backdrop.white_uv, backdrop.colour});
            for (const int corner : {0, 1, 2, 0, 2, 3})
                list_.IdxBuffer.push_back(static_cast<ImDrawIdx>(first + corner));
        }
        command.ElemCount = static_cast<unsigned int>(list_.IdxBuffer.Size) - command.IdxOffset;
        // When the rectangles of this group are all covered, no quad was added and an empty
        // command is avoided.
        if (command.ElemCount > 0) list_.CmdBuffer.push_back(command);
        start = end;
    }
}

void DamagedRedraw::SortList(int list_number, const ImDrawData& frame, const FrameDamage& damage, int height,
                             const Backdrop& backdrop) {
    const ImDrawList& list = *frame.CmdLists[list_number];
    const std::uint64_t list_bits = static_cast<std::uint64_t>(list_number) << 32;
    for (const ImDrawCmd& command : list.CmdBuffer) {
        // A frame with draw callbacks has changed everywhere and is drawn whole.
        if (command.UserCallback != nullptr) continue;
        const PixelRect scissor = CommandScissor(command, frame, height);
        // Commands skipped here or above do not advance next_reach_, so the reaches must hold
        // entries only for the triangles of the remaining commands.
        if (scissor.x0 >= scissor.x1 || scissor.y0 >= scissor.y1) continue;
        const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
        for (unsigned int i = 0; i + 2 < command.ElemCount; i += 3) {
            // The position advances before the test for an empty reach; otherwise later triangles
            // would be paired with the wrong entries.
            const PixelRect& reach = damage.reaches()[next_reach_++];
            if (reach.x0 >= reach.x1 || reach.y0 >= reach.y1) continue;
            const std::uint64_t serial = ++triangle_serial_;
            // x1 and y1 are exclusive: a reach ending at exactly two tile widths has tile 1 as its
            // last column, which the - 1 ensures.
            for (int ty = reach.y0 / FrameDamage::kTile; ty <= (reach.y1 - 1) / FrameDamage::kTile; ++ty) {
                for (int tx = reach.x0 / FrameDamage::kTile; tx <= (reach.x1 - 1) / FrameDamage::kTile; ++tx) {
                    const int rect = damage.RectOfTile(tx, ty);
                    // Tiles outside the changed rectangles give a negative number. The serial
                    // stops a triangle that spans several tiles of one rectangle from being added
                    // twice, which would blend a translucent one twice.
                    if (rect < 0 || last_triangle_[static_cast<std::size_t>(rect)] == serial) continue;
                    last_triangle_[static_cast<std::size_t>(rect)] = serial;
                    RectWork& work = rects_[static_cast<std::size_t>(rect)];
                    const PixelRect& area = damage.rects()[static_cast<std::size_t>(rect)];
                    // The check runs at a fill's second triangle, when the pair i - 3 and i is
                    // complete, so the command's first triangle cannot pass.
                    if (i >= 3 && command.TextureId == backdrop.white_texture &&
                        HidesArea(list, command, i - 3, frame, scissor, area, backdrop.white_uv)) {
                        // Only the fill's first triangle is kept of what came before.
                        work.corners.erase(work.corners.begin(), work.corners.end() - 3);
                        work.runs.clear();
                        // The current triangle has the same clip and texture, so the code below
                        // extends this run from 0..3 to 0..6.
                        work.runs.push_back(Run{Intersection(scissor, area), command.TextureId, 0, 3});
                        work.covered = true;
                    }
                    const PixelRect clip = Intersection(scissor, area);
                    // A run continues across commands and lists as long as clip and texture stay
                    // the same, which keeps the number of output commands down.
                    if (work.runs.empty() || work.runs.back().texture != command.TextureId ||
                        !(work.runs.back().clip == clip))
                        work.runs.push_back(Run{clip, command.TextureId, work.corners.size(), work.corners.size()});
                    // Adding VtxOffset makes the number relative to the list's whole vertex
                    // buffer, so AddRect needs no knowledge of the source command.
                    for (unsigned int corner = i; corner < i + 3; ++corner)
                        work.corners.push_back(list_bits | (command.VtxOffset + indices[corner]));
                    work.runs.back().end = work.corners.size();
                }
            }
        }
    }
}

void DamagedRedraw::AddRect(const ImDrawData& frame, RectWork& work) {
    // The rectangle's vertices are numbered in batches the index type can count; its runs
    // become commands of the batch.
    std::size_t numbered = kCommandVertices;
    unsigned int batch_start = 0;
    for (const Run& run : work.runs) {
        ImDrawCmd command;
        command.ClipRect = ClipOf(run.clip, frame);
        command.TextureId = run.texture;
        command.VtxOffset = batch_start;
        command.IdxOffset = static_cast<unsigned int>(list_.IdxBuffer.Size);
        for (std::size_t i = run.first; i < run.end; i += 3) {
            // The count starts out full, so the first triangle opens a batch. Three places are
            // needed because a triangle may bring three new vertices: with 16-bit indices a batch
            // is closed once 65534 or more are numbered.
            if (numbered + 3 > kCommandVertices) {
                // Triangles already in the command count from the old vertex offset, so they must
                // be emitted before the offset changes.
                if (command.ElemCount > 0) {
                    list_.CmdBuffer.push_back(command);
                    command.IdxOffset = static_cast<unsigned int>(list_.IdxBuffer.Size);
                    command.ElemCount = 0;
                }
                batch_start = static_cast<unsigned int>(list_.VtxBuffer.Size);
                command.VtxOffset = batch_start;
                numbered = 0;
                ++batch_serial_;
            }
            for (std::size_t corner = i; corner < i + 3; ++corner) {
                const auto list_number = static_cast<std::size_t>(work.corners[corner] >> 32);
                const auto vertex = static_cast<std::uint32_t>(work.corners[corner]);
                const std::size_t global = list_starts_[list_number] + vertex;
                // A vertex is copied once per batch and its number reused: the six corners of a
                // quad's two triangles give four vertices when two are shared.
                if (taken_by_[global] != batch_serial_) {
                    taken_by_[global] = batch_serial_;
                    taken_as_[global] = static_cast<ImDrawIdx>(numbered++);
                    list_.VtxBuffer.push_back(frame.CmdLists[list_number]->VtxBuffer[static_cast<int>(vertex)]);
                }
                list_.IdxBuffer.push_back(taken_as_[global]);
            }
            command.ElemCount += 3;
        }
        if (command.ElemCount > 0) list_.CmdBuffer.push_back(command);
    }
}
