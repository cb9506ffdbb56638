#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "window/kept_draw_data.h"

// A rectangle of framebuffer pixels, rows from the top, the maximum exclusive.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool operator==(const PixelRect&) const = default;
};

// The pixels the renderer may touch for one draw command: the scissor box the GUI library's
// OpenGL 3 back end sets for its clip rectangle, in framebuffer pixels from the top.
PixelRect CommandScissor(const ImDrawCmd& command, const ImDrawData& data, int framebuffer_height);

// A triangle's reach: the pixels whose centres it may cover, within the scissor. Empty (x0 >= x1
// or y0 >= y1) when it cannot paint at all.
PixelRect TriangleReach(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const ImDrawData& data,
                        const PixelRect& scissor);

// Which parts of the window's picture a frame changes. The window is cut into square tiles; a
// tile's digest folds, in drawing order, every triangle that can reach it (its vertices, texture
// and scissor), so two frames whose digests agree paint the tile alike, wherever the triangles
// sit in the buffers. The changed tiles are joined into few rectangles.
class FrameDamage {
public:
    static constexpr int kTile = 16;

    // Takes the frame's digests as the ones shown and answers the rectangles whose tiles differ
    // from those of the previous frame. A new target size changes every tile.
    const std::vector<PixelRect>& Compare(const ImDrawData& data, int width, int height);

    // Of the last Compare: the changed rectangles, which rectangle each tile belongs to (-1
    // none) and the share of the target they cover.
    const std::vector<PixelRect>& rects() const { return rects_; }
    int RectOfTile(int tile_x, int tile_y) const { return tile_rect_[tile_y * columns_ + tile_x]; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    double ChangedShare() const;
    // The reach of every triangle of the commands the renderer draws (a draw callback and a
    // command with an empty scissor draw none), in drawing order, within the target.
    const std::vector<PixelRect>& reaches() const { return reaches_; }

private:
    // False when a command is a draw callback.
    bool Digest(const ImDrawData& data);
    void JoinChangedTiles(const std::vector<std::uint64_t>& previous, bool all_changed);

    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint64_t> digests_;
    std::vector<int> tile_rect_;
    std::vector<PixelRect> rects_;
    std::vector<PixelRect> reaches_;
    long changed_tiles_ = 0;
    bool last_readable_ = true;
    KeptDrawData kept_;
};
