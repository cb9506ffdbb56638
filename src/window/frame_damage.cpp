/*
 * Finds where a frame's picture differs from the frame before it. Compare first checks the draw
 * data against the kept copy; when they differ, Digest folds each visible triangle into the tiles
 * its box touches, and JoinChangedTiles turns the tiles with a new digest into rectangles.
 * Digests, target size and readability carry over from one call to the next, so a frame left out
 * is never compared, and the results describe the latest call only.
 */
#include "window/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace {

// Each tile's digest starts here, so a tile no triangle reaches compares equal between two frames.
constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

std::uint64_t Fold(std::uint64_t digest, const void* bytes, std::size_t size) {
    // FNV-1a over eight bytes at a time.
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t at = 0;
    // memcpy reads the words without needing alignment. The tail goes in byte by byte: 60 bytes
    // are seven words and four single bytes.
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, sizeof word);
        digest = (digest ^ word) * kPrime;
    }
    for (; at < size; ++at) digest = (digest ^ data[at]) * kPrime;
    return digest;
}

// Folds the raw bytes of the value, so T must have no padding, whose content could differ between
// equal values.
template <typename T>
std::uint64_t FoldValue(std::uint64_t digest, const T& value) {
    return Fold(digest, &value, sizeof value);
}

// A vertex far outside the window (or not a number) must not overflow the conversions.
constexpr float kFar = 1.0e7f;

// The negated test also catches NaN, which becomes the lowest bound. The cast cuts towards zero,
// so negatives need the correction: -2.5 is cut to -2 and then lowered to -3.
int ClampedFloor(float value) {
    if (!(value > -kFar)) return -static_cast<int>(kFar);
    const float clamped = value < kFar ? value : kFar;
    const int truncated = static_cast<int>(clamped);
    return static_cast<float>(truncated) > clamped ? truncated - 1 : truncated;
}

// NaN becomes the highest bound here, so it widens a reach instead of hiding a triangle; the
// scissor then limits it.
int ClampedCeil(float value) {
    if (!(value < kFar)) return static_cast<int>(kFar);
    const float clamped = value > -kFar ? value : -kFar;
    const int truncated = static_cast<int>(clamped);
    return static_cast<float>(truncated) < clamped ? truncated + 1 : truncated;
}

float Least(float a, float b, float c) {
    const float ab = a < b ? a : b;
    return ab < c ? ab : c;
}

float Most(float a, float b, float c) {
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}

}  // namespace

PixelRect CommandScissor(const ImDrawCmd& command, const ImDrawData& data, int framebuffer_height) {
    const ImVec2 offset = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    const ImVec2 min((command.ClipRect.x - offset.x) * scale.x, (command.ClipRect.y - offset.y) * scale.y);
    const ImVec2 max((command.ClipRect.z - offset.x) * scale.x, (command.ClipRect.w - offset.y) * scale.y);
    if (!(max.x > min.x) || !(max.y > min.y)) return {};
    // The back end's own integer arithmetic, bottom-up as OpenGL counts rows.
    const int x = static_cast<int>(min.x);
    // Position and size are cut separately, so the box can differ from simply rounded edges. With
    // height 100 and a clip from 10.5 to 20.25, gl_y is 79 and the height 9, which gives rows 12
    // to 21.
    const int gl_y = static_cast<int>(static_cast<float>(framebuffer_height) - max.y);
    const int width = static_cast<int>(max.x - min.x);
    const int height = static_cast<int>(max.y - min.y);
    return {x, framebuffer_height - gl_y - height, x + width, framebuffer_height - gl_y};
}

// Takes the box around the corners, rounded outwards: 3.2 to 7.1 becomes 3 to 8. A box outside the
// scissor comes out inverted, so callers must test for emptiness.
PixelRect TriangleReach(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const ImDrawData& data,
                        const PixelRect& scissor) {
    const ImVec2 offset = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    const float min_x = (Least(a.pos.x, b.pos.x, c.pos.x) - offset.x) * scale.x;
    const float max_x = (Most(a.pos.x, b.pos.x, c.pos.x) - offset.x) * scale.x;
    const float min_y = (Least(a.pos.y, b.pos.y, c.pos.y) - offset.y) * scale.y;
    const float max_y = (Most(a.pos.y, b.pos.y, c.pos.y) - offset.y) * scale.y;
    return {std::max(scissor.x0, ClampedFloor(min_x)), std::max(scissor.y0, ClampedFloor(min_y)),
            std::min(scissor.x1, ClampedCeil(max_x)), std::min(scissor.y1, ClampedCeil(max_y))};
}

const std::vector<PixelRect>& FrameDamage::Compare(const ImDrawData& data, int width, int height) {
    // A frame that draws exactly what the last one drew paints every tile alike, and its digests
    // and reaches are the last ones: most frames of a page whose values change a few times a
    // second are such, and need no digest.
    if (last_readable_ && kept_.Same(data, width, height)) {
        // The rectangles and tile links still describe the last change and must go; digests and
        // reaches stay valid as they are.
        rects_.clear();
        std::fill(tile_rect_.begin(), tile_rect_.end(), -1);
        changed_tiles_ = 0;
        return rects_;
    }
    std::vector<std::uint64_t> previous;
    previous.swap(digests_);
    // The tile count alone would miss some size changes: 32 by 16 and 16 by 32 both have two
    // tiles.
    if (width != width_ || height != height_) previous.clear();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Rounded up, so a partial tile at the edge counts: a width of 100 gives 7 columns, the last 4
    // pixels wide.
    columns_ = (width_ + kTile - 1) / kTile;
    rows_ = (height_ + kTile - 1) / kTile;
    digests_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), kOffsetBasis);
    // What a draw callback paints is unknown: such a frame, and the one after it, change every tile.
    const bool readable = Digest(data);
    JoinChangedTiles(previous, !readable || !last_readable_);
    // Set only after the joining, which needs the previous frame's value.
    last_readable_ = readable;
    if (readable)
        kept_.Keep(data, width, height);
    else
        kept_.Forget();
    return rects_;
}

double FrameDamage::ChangedShare() const {
    return digests_.empty() ? 0.0 : static_cast<double>(changed_tiles_) / static_cast<double>(digests_.size());
}

bool FrameDamage::Digest(const ImDrawData& data) {
    bool readable = true;
    reaches_.clear();
    for (int list_index = 0; list_index < data.CmdListsCount; ++list_index) {
        const ImDrawList& list = *data.CmdLists[list_index];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback != nullptr) {
                readable = false;
                continue;
            }
            const PixelRect scissor = CommandScissor(command, data, height_);
            if (scissor.x0 >= scissor.x1 || scissor.y0 >= scissor.y1) continue;
            const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
            const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
            for (unsigned int i = 0; i + 2 < command.ElemCount; i += 3) {
                const ImDrawVert corners[3] = {vertices[indices[i]], vertices[indices[i + 1]],
                                               vertices[indices[i + 2]]};
                PixelRect reach = TriangleReach(corners[0], corners[1], corners[2], data, scissor);
                // A scissor may extend beyond the target; without this cut the tile indices below
                // could leave digests_.
                reach.x0 = std::max(reach.x0, 0);
                reach.y0 = std::max(reach.y0, 0);
                reach.x1 = std::min(reach.x1, width_);
                reach.y1 = std::min(reach.y1, height_);
                // Stored before the emptiness test, so the list keeps one entry per triangle and
                // stays in step with the drawing order.
                reaches_.push_back(reach);
                if (reach.x0 >= reach.x1 || reach.y0 >= reach.y1) continue;
                std::uint64_t triangle = Fold(kOffsetBasis, corners, sizeof corners);
                triangle = FoldValue(triangle, command.TextureId);
                triangle = FoldValue(triangle, scissor);
                // The maximum is exclusive, hence the minus one: a reach from 10 to 32 touches
                // tiles 0 and 1, not 2.
                for (int ty = reach.y0 / kTile; ty <= (reach.y1 - 1) / kTile; ++ty) {
                    std::uint64_t* row = digests_.data() + static_cast<std::size_t>(ty) * columns_;
                    for (int tx = reach.x0 / kTile; tx <= (reach.x1 - 1) / kTile; ++tx)
                        row[tx] = (row[tx] ^ triangle) * kPrime;
                }
            }
        }
    }
    return readable;
}

void FrameDamage::JoinChangedTiles(const std::vector<std::uint64_t>& previous, bool all_changed) {
    rects_.clear();
    tile_rect_.assign(digests_.size(), -1);
    changed_tiles_ = 0;
    // Differing counts force a full change, and the test below checks all_changed first, so a
    // previous list that is empty or shorter is never indexed.
    all_changed = all_changed || previous.size() != digests_.size();
    // A run of changed tiles continues the rectangle above it when that rectangle's last row
    // had a run of exactly the same columns.
    struct Run {
        int first;
        int end;
        int rect;
    };
    std::vector<Run> above;
    std::vector<Run> here;
    for (int ty = 0; ty < rows_; ++ty) {
        here.clear();
        const std::size_t row = static_cast<std::size_t>(ty) * columns_;
        for (int tx = 0; tx < columns_;) {
            const auto changed = [&](int x) { return all_changed || digests_[row + x] != previous[row + x]; };
            if (!changed(tx)) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < columns_ && changed(end)) ++end;
            int rect = -1;
            // Tiles 2 to 4 changed in rows 0 and 1 give one rectangle, 32 to 80 across and 0 to 32
            // down. If row 2 changes only tiles 2 and 3, a new rectangle starts there.
            for (const Run& run : above) {
                if (run.first == tx && run.end == end) rect = run.rect;
            }
            const int bottom = std::min((ty + 1) * kTile, height_);
            if (rect < 0) {
                rect = static_cast<int>(rects_.size());
                rects_.push_back({tx * kTile, ty * kTile, std::min(end * kTile, width_), bottom});
            } else {
                rects_[static_cast<std::size_t>(rect)].y1 = bottom;
            }
            for (int x = tx; x < end; ++x) tile_rect_[row + x] = rect;
            changed_tiles_ += end - tx;
            here.push_back({tx, end, rect});
            tx = end;
        }
        // Only the row directly above can be continued, so an unchanged row between two equal runs
        // leaves them as separate rectangles.
        above.swap(here);
    }
}
