#pragma once

#include <algorithm>
#include <cstddef>

#include <imgui.h>

namespace hmi {

// What is drawn into a list, or a face adds to one: vertices, indices and draw commands.
struct DrawSize {
    std::size_t vertices = 0;
    std::size_t indices = 0;
    std::size_t commands = 0;

    DrawSize& operator+=(const DrawSize& other) {
        vertices += other.vertices;
        indices += other.indices;
        commands += other.commands;
        return *this;
    }
    // Of each kind, the larger of the two.
    static DrawSize LargerOfEach(const DrawSize& a, const DrawSize& b) {
        return {std::max(a.vertices, b.vertices), std::max(a.indices, b.indices), std::max(a.commands, b.commands)};
    }
};

// Keeps room in a draw list ahead of a loop that draws many widgets into it. A list grown face by
// face moves its whole buffer at each step and touches fresh memory every time: on a page of
// thousands of widgets that was most of the frame that opens it. The room is measured as the loop
// goes: every so many steps the vertices, indices and draw commands drawn per step so far, times
// the steps left, must fit, or the buffers are made that large, with a margin, at once.
// Room never written costs address space only, and a list keeps its buffers from frame to frame,
// so the later frames find the room made.
class DrawListRoom {
public:
    // Before a loop of `steps` steps drawing into `list`, expected to draw `expected` in all, as far as
    // it is known: room for that is made at once (none when the list holds it already), and the loop's
    // own measure, which its first steps may send far past what it draws, applies only once it has
    // drawn more.
    DrawListRoom(ImDrawList& list, std::size_t steps, const DrawSize& expected = {});

    // After `done` steps of the loop.
    void After(std::size_t done) {
        if (done % kStepsPerLook == 0 || EarlyLook(done)) Look(done);
    }

    // The most room one buffer is made to hold ahead: a guess from a loop's first steps may run far
    // past what it draws (a large widget first on a page of thousands), and room the system cannot
    // hand out fails the list at once. Past it the list grows as it draws.
    static constexpr std::size_t kMostRoomBytes = std::size_t{256} << 20;

private:
    // Steps between two looks at the room left.
    static constexpr std::size_t kStepsPerLook = 128;
    // The first look: a list grown step by step up to it moves through ever larger buffers, each
    // of them fresh memory, so the room is first measured early, then again at each doubling.
    static constexpr std::size_t kFirstLook = 8;

    static constexpr bool EarlyLook(std::size_t done) {
        return done >= kFirstLook && done < kStepsPerLook && (done & (done - 1)) == 0;
    }

    void Look(std::size_t done);

    ImDrawList& list_;
    std::size_t steps_;
    DrawSize expected_;
    int first_vertex_;
    int first_index_;
    int first_command_;
};

// How far the room past a list's items has been written, buffer by buffer.
struct RoomWriting {
    struct Buffer {
        const void* data = nullptr;
        std::size_t bytes = 0;
    };
    Buffer vertices;
    Buffer indices;
    Buffer commands;
};

// Between frames, one step of readying `list` for a frame that will draw `size` into it (a page
// switched to): a buffer made to hold its part, with the margin DrawListRoom keeps, or
// kRoomAheadStepBytes of the room that part needs past the items the last frame drew written, from
// where `writing` left off. Whether a step was taken; none is left once one is not. The buffers then
// move here rather than in that frame, and its first writes wait for no memory to be found and
// zeroed, which on a loaded machine took it many times its own work. The room is written in small
// pages: the first write of a large page zeroes two megabytes at once, which took a loaded machine
// tens of milliseconds, while a step's small pages take a few. What the last frame drew, which the
// next may keep in place, is never written.
inline constexpr std::size_t kRoomAheadStepBytes = std::size_t{128} << 10;
bool RoomAheadStep(ImDrawList& list, const DrawSize& size, RoomWriting& writing);

}  // namespace hmi
