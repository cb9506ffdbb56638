/*
 * Flattens a frame's draw lists into shared vertex, index and command arrays, with the counts of
 * each list telling where it ends. Keep fills the arrays, and Same walks another frame alongside
 * them with one cursor per array, leaving at the first difference. Same answers false until Keep
 * has run, and again after Forget.
 */
#include "window/kept_draw_data.h"

#include <cstring>

namespace {

template <typename T>
bool SameBytes(const T* a, const T* b, std::size_t count) {
    // An empty buffer may have a null data pointer, which memcmp must not be given even for zero
    // bytes.
    return count == 0 || std::memcmp(a, b, count * sizeof(T)) == 0;
}

bool SameCommand(const ImDrawCmd& command, const ImVec4& clip, ImTextureID texture, unsigned int vertex_offset,
                 unsigned int index_offset, unsigned int count) {
    // A command with a callback never matches, since what the callback paints cannot be compared.
    return command.UserCallback == nullptr && SameBytes(&command.ClipRect, &clip, 1) && command.TextureId == texture &&
           command.VtxOffset == vertex_offset && command.IdxOffset == index_offset && command.ElemCount == count;
}

}  // namespace

bool KeptDrawData::Same(const ImDrawData& data, int width, int height) const {
    if (!kept_ || width != width_ || height != height_ || data.CmdListsCount != static_cast<int>(lists_.size()) ||
        !SameBytes(&data.DisplayPos, &offset_, 1) || !SameBytes(&data.FramebufferScale, &scale_, 1))
        return false;
    const ImDrawVert* vertices = vertices_.data();
    const ImDrawIdx* indices = indices_.data();
    const Command* commands = commands_.data();
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const List& kept = lists_[static_cast<std::size_t>(l)];
        // The counts must agree before anything is read through the cursors: they bound the walk
        // over the kept arrays.
        if (static_cast<std::size_t>(list.VtxBuffer.Size) != kept.vertices ||
            static_cast<std::size_t>(list.IdxBuffer.Size) != kept.indices ||
            static_cast<std::size_t>(list.CmdBuffer.Size) != kept.commands)
            return false;
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (!SameCommand(command, commands->clip, commands->texture, commands->vertex_offset,
                             commands->index_offset, commands->count))
                return false;
            ++commands;
        }
        if (!SameBytes(list.IdxBuffer.Data, indices, kept.indices) ||
            !SameBytes(list.VtxBuffer.Data, vertices, kept.vertices))
            return false;
        // Steps to the next list's share: after a list of 4 vertices, the second list's begin at
        // vertices_[4].
        indices += kept.indices;
        vertices += kept.vertices;
    }
    return true;
}

void KeptDrawData::Keep(const ImDrawData& data, int width, int height) {
    kept_ = true;
    width_ = width;
    height_ = height;
    offset_ = data.DisplayPos;
    scale_ = data.FramebufferScale;
    // Clearing leaves the vectors their storage, so keeping a frame of similar size allocates
    // little or nothing.
    lists_.clear();
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        lists_.push_back({static_cast<std::size_t>(list.VtxBuffer.Size), static_cast<std::size_t>(list.IdxBuffer.Size),
                          static_cast<std::size_t>(list.CmdBuffer.Size)});
        vertices_.insert(vertices_.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
        indices_.insert(indices_.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
        for (const ImDrawCmd& command : list.CmdBuffer)
            commands_.push_back(
                {command.ClipRect, command.TextureId, command.VtxOffset, command.IdxOffset, command.ElemCount});
    }
}
