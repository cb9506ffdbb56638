#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstddef>
#include <string>
#include <vector>

#include "display/draw_list_room.h"
#include "support/window_corners.h"

// Frame `frame` of a canvas whose page's first widget far outweighs the rest, drawn into `canvas`
// with `large_allocations` buffers made or moved: the first frame's room reached its bound exactly,
// the frames after it made no buffer anew, none passed the bound, and the triangles of the windows
// named `window` are `fresh`, a fresh first frame of the same page.
inline void ExpectFrameWithinTheRoomBound(const ImDrawList& canvas, std::size_t frame, int large_allocations,
                                          const std::vector<DrawnCorner>& fresh, const char* window) {
    const int most = static_cast<int>(hmi::DrawListRoom::kMostRoomBytes / sizeof(ImDrawVert));
    const std::string what = "frame " + std::to_string(frame);
    if (frame == 0) {
        EXPECT_EQ(canvas.VtxBuffer.Capacity, most) << "the room never reached its bound";
    } else {
        EXPECT_EQ(large_allocations, 0) << what;
    }
    EXPECT_LE(canvas.VtxBuffer.Capacity, most) << what;
    EXPECT_TRUE(ImGui::GetDrawData()->Valid) << what;
    ExpectSamePicture(CornersOfWindows(window), fresh, what.c_str());
}
