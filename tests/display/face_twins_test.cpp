#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "display/face_cache.h"
#include "support/allocation_counter.h"
#include "support/headless_gui_test.h"
#include "support/window_corners.h"

namespace {

// A face painted with its rectangle beginning at the given corner.
using FacePainter = std::function<void(ImDrawList&, ImVec2)>;

void RoundedBox(ImDrawList& list, ImVec2 at) {
    list.AddRectFilled(at, ImVec2(at.x + 80.0f, at.y + 30.0f), 0xff2080f0u, 6.0f);
    list.AddRect(at, ImVec2(at.x + 80.0f, at.y + 30.0f), 0xffffffffu, 6.0f, 0, 2.0f);
}

// A circle cut by a clip rectangle of its own, and one its clip leaves whole.
void ClippedCircles(ImDrawList& list, ImVec2 at) {
    list.PushClipRect(ImVec2(at.x + 2.0f, at.y + 2.0f), ImVec2(at.x + 20.0f, at.y + 20.0f), true);
    list.AddCircleFilled(ImVec2(at.x + 10.0f, at.y + 10.0f), 15.0f, 0xff808080u);
    list.PopClipRect();
    list.PushClipRect(at, ImVec2(at.x + 100.0f, at.y + 100.0f), true);
    list.AddCircle(ImVec2(at.x + 50.0f, at.y + 50.0f), 10.0f, 0xff00ff00u);
    list.PopClipRect();
}

// Glyphs of the font's texture and a picture of another.
void TextOverPicture(ImDrawList& list, ImVec2 at) {
    list.AddImage(reinterpret_cast<ImTextureID>(std::intptr_t{7}), at, ImVec2(at.x + 60.0f, at.y + 40.0f));
    list.AddText(ImVec2(at.x + 4.0f, at.y + 4.0f), 0xffffffffu, "Ab12");
}

void Nothing(ImDrawList&, ImVec2) {}

// More vertices than one face may keep.
void TooLargeToKeep(ImDrawList& list, ImVec2 at) {
    for (int k = 0; k < 17000; ++k)
        list.AddRectFilled(at, ImVec2(at.x + static_cast<float>(k % 50), at.y + 5.0f), 0xff203040u);
}

// The same triangles, commands and clips: positions within a thousandth of a pixel, the rest
// exactly.
void ExpectSameDrawLists(const ImDrawList& drawn, const ImDrawList& painted, const std::string& what) {
    ASSERT_EQ(drawn.VtxBuffer.Size, painted.VtxBuffer.Size) << what;
    for (int k = 0; k < painted.VtxBuffer.Size; ++k) {
        const ImDrawVert& a = drawn.VtxBuffer[k];
        const ImDrawVert& b = painted.VtxBuffer[k];
        ASSERT_NEAR(a.pos.x, b.pos.x, 1e-3f) << what << " vertex " << k;
        ASSERT_NEAR(a.pos.y, b.pos.y, 1e-3f) << what << " vertex " << k;
        ASSERT_EQ(std::memcmp(&a.uv, &b.uv, sizeof a.uv), 0) << what << " vertex " << k;
        ASSERT_EQ(a.col, b.col) << what << " vertex " << k;
    }
    ASSERT_EQ(drawn.IdxBuffer.Size, painted.IdxBuffer.Size) << what;
    for (int k = 0; k < painted.IdxBuffer.Size; ++k)
        ASSERT_EQ(drawn.IdxBuffer[k], painted.IdxBuffer[k]) << what << " index " << k;
    ASSERT_EQ(drawn.CmdBuffer.Size, painted.CmdBuffer.Size) << what;
    for (int k = 0; k < painted.CmdBuffer.Size; ++k) {
        const ImDrawCmd& a = drawn.CmdBuffer[k];
        const ImDrawCmd& b = painted.CmdBuffer[k];
        ASSERT_NEAR(a.ClipRect.x, b.ClipRect.x, 1e-3f) << what << " command " << k;
        ASSERT_NEAR(a.ClipRect.y, b.ClipRect.y, 1e-3f) << what << " command " << k;
        ASSERT_NEAR(a.ClipRect.z, b.ClipRect.z, 1e-3f) << what << " command " << k;
        ASSERT_NEAR(a.ClipRect.w, b.ClipRect.w, 1e-3f) << what << " command " << k;
        ASSERT_EQ(a.TextureId, b.TextureId) << what << " command " << k;
        ASSERT_EQ(a.VtxOffset, b.VtxOffset) << what << " command " << k;
        ASSERT_EQ(a.IdxOffset, b.IdxOffset) << what << " command " << k;
        ASSERT_EQ(a.ElemCount, b.ElemCount) << what << " command " << k;
    }
}

// A face cache drawing into a list of its own, frame by frame, counting the faces it paints.
class FaceTwinsTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        HeadlessGuiTest::TearDown();
    }

    struct Canvas {
        Canvas() {
            cache.SetRecordingBudget(std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::int64_t>::max());
        }
        hmi::FaceCache cache;
        ImDrawList list{ImGui::GetDrawListSharedData()};
        int paints = 0;

        // The next frame's list, begun as a window's is.
        void NextFrame() {
            cache.NextFrame();
            list._ResetForNewFrame();
            list.Flags =
                ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
            list.PushClipRect(ImVec2(0, 0), ImVec2(1280, 800), false);
            list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        }
        // Widget `id`'s face painted by `paint` at `at`, keyed by `key`.
        void Draw(int id, ImVec2 at, const FacePainter& paint, std::uint64_t key) {
            cache.StartKey().Add(key);
            cache.Draw(list, id, at, [&](ImDrawList& into) {
                ++paints;
                paint(into, at);
            });
        }
    };
};

// A widget whose face another widget's entry holds gets that face, moved to its place, without
// painting it: the draw data of painting it there, in the frame that records it and in the next,
// which copies it from the face they share.
TEST_F(FaceTwinsTest, ATwinsFaceIsTheFacePaintedInItsPlace) {
    struct Case {
        const char* what;
        FacePainter paint;
        ImVec2 at;
    };
    const Case cases[] = {
        {"rounded box", RoundedBox, ImVec2(200.0f, 50.0f)},
        {"rounded box at a fraction of a pixel", RoundedBox, ImVec2(10.25f, 300.75f)},
        {"clipped circles", ClippedCircles, ImVec2(400.0f, 420.0f)},
        {"clipped circles partly off the list", ClippedCircles, ImVec2(-30.5f, 7.125f)},
        {"text over a picture", TextOverPicture, ImVec2(300.0f, 120.0f)},
        {"nothing", Nothing, ImVec2(5.0f, 5.0f)},
    };
    const ImVec2 first_at(20.0f, 20.0f);
    for (const Case& c : cases) {
        Canvas twinned;
        // Its second widget's key differs, so that it paints and records it in its place.
        Canvas painted;
        for (int frame = 0; frame < 2; ++frame) {
            const std::string what = std::string(c.what) + (frame == 0 ? ", recorded" : ", copied");
            for (Canvas* canvas : {&twinned, &painted}) {
                canvas->NextFrame();
                canvas->list.AddLine(ImVec2(0, 0), ImVec2(9, 9), 0xffffffffu);
                canvas->Draw(1, first_at, c.paint, 1);
                canvas->Draw(2, c.at, c.paint, canvas == &twinned ? 1 : 2);
            }
            ExpectSameDrawLists(twinned.list, painted.list, what);
            EXPECT_EQ(twinned.cache.size(), 2u) << what;
        }
        EXPECT_EQ(twinned.paints, 1) << c.what;
        EXPECT_EQ(painted.paints, 2) << c.what;
    }
}

// Only an entry holding the very key, recorded, is a twin; without one the widget's face is drawn
// as it is where no widget shares its key: recorded by painting it, painted without the budget to
// record it, with an id not cached or when too large to keep. Each case draws widget 1's face
// keyed 1, or 1000 where no twin can be, in a first frame, and then widget `id`'s keyed `key` in
// the frame `between` sets up.
TEST_F(FaceTwinsTest, OnlyARecordedEntryOfTheSameKeyIsATwin) {
    struct Case {
        const char* what;
        std::function<void(Canvas&)> between;
        std::uint64_t key = 1;
        bool twinned = false;
        int id = 2;
        FacePainter face = RoundedBox;
    };
    const auto nothing = [](Canvas&) {};
    const Case cases[] = {
        {"same key", nothing, 1, true},
        {"key a byte apart", nothing, 1 + (std::uint64_t{1} << 56)},
        {"twin recorded anew with another key",
         [](Canvas& canvas) { canvas.Draw(1, ImVec2(20, 20), ClippedCircles, 3); }},
        {"twin forgotten",
         [](Canvas& canvas) {
             for (int frame = 0; frame < 600; ++frame) canvas.NextFrame();
         }},
        {"no budget left to record",
         [](Canvas& canvas) {
             canvas.cache.SetRecordingBudget(1, std::numeric_limits<std::int64_t>::max());
             canvas.Draw(3, ImVec2(0, 0), RoundedBox, 5);
         }},
        {"no time left to record",
         [](Canvas& canvas) {
             canvas.cache.SetRecordingBudget(100, 0);
             canvas.Draw(3, ImVec2(0, 0), RoundedBox, 5);
         }},
        {"negative id", nothing, 1, false, -1},
        {"id past the cached ones", nothing, 1, false, 1 << 16},
        {"face too large to keep", nothing, 1, false, 2, TooLargeToKeep},
    };
    for (const Case& c : cases) {
        int paints[2] = {};
        std::size_t kept[2] = {};
        for (const std::uint64_t first_key : {1, 1000}) {
            Canvas canvas;
            canvas.NextFrame();
            canvas.Draw(1, ImVec2(20, 20), c.face, first_key);
            canvas.NextFrame();
            c.between(canvas);
            const int before = canvas.paints;
            canvas.Draw(c.id, ImVec2(120.5f, 60.0f), c.face, c.key);
            paints[first_key == 1000] = canvas.paints - before;
            kept[first_key == 1000] = canvas.cache.size();
        }
        EXPECT_GT(paints[1], 0) << c.what;
        EXPECT_EQ(paints[0], c.twinned ? 0 : paints[1]) << c.what;
        EXPECT_EQ(kept[0], kept[1]) << c.what;
    }
}

// Over days of values changing, faces are recorded anew under key after key: the index of faces by
// key and the stores stay as they were after the first frame, and alike faces are still twins.
TEST_F(FaceTwinsTest, KeysComingAndGoingTakeNoMoreMemory) {
    constexpr int kAlike = 4;
    constexpr int kWidgets = 8;
    Canvas canvas;
    long first_frame_allocations = 0;
    for (std::uint64_t frame = 0; frame < 20000; ++frame) {
        const long allocated = allocations;
        const int paints = canvas.paints;
        canvas.NextFrame();
        for (int id = 0; id < kWidgets; ++id) {
            // The first widgets show one value, the others one each.
            const std::uint64_t key = id < kAlike ? 2 * frame : 2 * frame + 1 + (static_cast<std::uint64_t>(id) << 32);
            canvas.Draw(id, ImVec2(static_cast<float>(100 * id), 10.0f), RoundedBox, key);
        }
        ASSERT_EQ(canvas.paints - paints, 1 + kWidgets - kAlike) << "frame " << frame;
        if (frame == 0)
            first_frame_allocations = allocations - allocated;
        else
            ASSERT_EQ(allocations, allocated) << "frame " << frame;
    }
    EXPECT_GT(first_frame_allocations, 0);
    EXPECT_EQ(canvas.cache.size(), static_cast<std::size_t>(kWidgets));
}

}  // namespace

namespace {

// Widgets sharing one face go on copying it while one of them, and then a widget new to the
// page, are recorded anew under other keys: only those two are painted.
TEST_F(FaceTwinsTest, ASharedFaceOutlivesTheChangesOfOthers) {
    Canvas canvas;
    const auto frame = [&](bool changed) {
        const int paints = canvas.paints;
        canvas.NextFrame();
        canvas.Draw(1, ImVec2(10.0f, 10.0f), changed ? ClippedCircles : RoundedBox, changed ? 2 : 1);
        if (changed) canvas.Draw(5, ImVec2(10.0f, 200.0f), TextOverPicture, 3);
        for (int id = 2; id <= 4; ++id) canvas.Draw(id, ImVec2(100.0f * id, 50.0f), RoundedBox, 1);
        return canvas.paints - paints;
    };
    EXPECT_EQ(frame(false), 1);
    EXPECT_EQ(frame(true), 2);
    EXPECT_EQ(frame(true), 0);
    EXPECT_EQ(frame(false), 0);
}

// Just fewer vertices than one face may keep.
void AtTheVertexLimit(ImDrawList& list, ImVec2 at) {
    for (int k = 0; k < 16383; ++k)
        list.AddRectFilled(ImVec2(at.x + static_cast<float>(k % 50), at.y),
                           ImVec2(at.x + static_cast<float>(k % 50 + 1), at.y + 5.0f), 0xff203040u);
    list.PrimReserve(0, 2);
    for (int k = 0; k < 2; ++k) list.PrimWriteVtx(at, ImVec2(0, 0), 0xff203040u);
}

// Three textures, each under a clip that cuts and one that does not.
void TexturesUnderClips(ImDrawList& list, ImVec2 at) {
    for (std::intptr_t texture = 7; texture < 10; ++texture) {
        const float x = at.x + static_cast<float>(texture - 7) * 30.0f;
        list.PushClipRect(ImVec2(x, at.y), ImVec2(x + 10.0f, at.y + 10.0f), true);
        list.AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(x, at.y), ImVec2(x + 20.0f, at.y + 20.0f));
        list.PopClipRect();
        list.PushClipRect(ImVec2(x, at.y), ImVec2(x + 40.0f, at.y + 40.0f), true);
        list.AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(x, at.y + 20.0f), ImVec2(x + 20.0f, at.y + 30.0f));
        list.PopClipRect();
    }
    list.AddText(ImVec2(at.x, at.y + 40.0f), 0xffffffffu, "Xy");
}

// The triangle corners of `list` at finite places: a face at a place not on the screen has no
// position to match.
std::vector<DrawnCorner> OnScreen(const ImDrawList& list) {
    std::vector<DrawnCorner> corners;
    AddCornersOfList(list, corners);
    std::erase_if(corners, [](const DrawnCorner& c) { return !std::isfinite(c.pos.x) || !std::isfinite(c.pos.y); });
    return corners;
}

// Widgets drawing alike faces, in sequences of frames where their places, sizes, keys and ids
// change: each frame gives the renderer what painting every face in its place gives.
TEST_F(FaceTwinsTest, AlikeFacesThroughChangesDrawWhatPaintingThemGives) {
    struct Drawn {
        int id;
        ImVec2 at;
        FacePainter paint;
        std::uint64_t key;
    };
    using Frames = std::vector<std::vector<Drawn>>;
    const ImVec2 a(20.0f, 20.0f);
    const ImVec2 b(300.0f, 200.0f);
    const std::vector<Drawn> alike = {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}};
    struct Case {
        const char* what;
        Frames frames;
        // Faces the cached canvas records a frame.
        std::size_t budget = std::numeric_limits<std::size_t>::max();
    };
    const std::vector<Drawn> four_alike = {{1, a, RoundedBox, 1},
                                           {2, b, RoundedBox, 1},
                                           {3, ImVec2(40.0f, 400.0f), RoundedBox, 1},
                                           {4, ImVec2(600.0f, 90.5f), RoundedBox, 1}};
    const Case cases[] = {
        {"budget spent by twins mid-frame", {four_alike, four_alike, four_alike}, 2},
        {"budget spent before any twin",
         {{{9, a, ClippedCircles, 8}, {1, b, RoundedBox, 1}, {2, a, RoundedBox, 1}}, four_alike},
         1},
        {"first edited, then back",
         {alike,
          {{1, a, ClippedCircles, 2}, {2, b, RoundedBox, 1}},
          alike,
          {{1, a, ClippedCircles, 2}, {2, b, RoundedBox, 1}}}},
        {"second left out, then back", {alike, {{1, a, RoundedBox, 1}}, alike}},
        {"first moved by fractions of a pixel",
         {alike,
          {{1, ImVec2(20.5f, 20.25f), RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{1, ImVec2(21.75f, 19.5f), RoundedBox, 1}, {2, b, RoundedBox, 1}},
          alike}},
        {"twin recorded anew larger, then smaller",
         {alike,
          {{1, a, TexturesUnderClips, 3}, {2, b, RoundedBox, 1}},
          {{1, a, TexturesUnderClips, 3}, {2, b, TexturesUnderClips, 3}},
          {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{1, a, Nothing, 4}, {2, b, Nothing, 4}}}},
        {"faces at the vertex limit",
         {{{1, a, AtTheVertexLimit, 5}, {2, b, AtTheVertexLimit, 5}},
          {{1, a, AtTheVertexLimit, 5}, {2, b, AtTheVertexLimit, 5}}}},
        {"textures under clips",
         {{{1, a, TexturesUnderClips, 6},
           {2, b, TexturesUnderClips, 6},
           {3, ImVec2(-15.0f, 400.0f), TexturesUnderClips, 6}},
          {{3, ImVec2(600.0f, 30.0f), TexturesUnderClips, 6}, {2, b, TexturesUnderClips, 6}}}},
        {"first recorded anew while three share its face",
         {four_alike,
          {{1, a, ClippedCircles, 2}, four_alike[1], four_alike[2], four_alike[3]},
          {{1, a, ClippedCircles, 2}, four_alike[1], four_alike[2], four_alike[3]},
          four_alike}},
        {"all alike changing together frame by frame",
         {four_alike,
          {{1, a, TexturesUnderClips, 3}, {2, b, TexturesUnderClips, 3}, {3, a, TexturesUnderClips, 3}},
          four_alike,
          {{4, b, ClippedCircles, 2}, {3, a, ClippedCircles, 2}, {2, b, ClippedCircles, 2}, {1, a, ClippedCircles, 2}},
          {{1, a, Nothing, 4}, {2, b, Nothing, 4}},
          four_alike}},
        {"face made anew with another key, then its old key drawn",
         {{{1, a, RoundedBox, 1}}, {{1, a, ClippedCircles, 2}, {2, b, RoundedBox, 1}}, alike}},
        {"ids at the ends",
         {{{0, a, RoundedBox, 1}, {65535, b, RoundedBox, 1}, {1, ImVec2(50.0f, 500.0f), RoundedBox, 1}},
          {{65535, a, RoundedBox, 1}, {0, b, RoundedBox, 1}}}},
        {"twin at places not on the screen",
         {{{1, ImVec2(std::numeric_limits<float>::quiet_NaN(), 0.0f), RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{1, ImVec2(std::numeric_limits<float>::infinity(), 5.0f), RoundedBox, 1}},
          {{2, b, RoundedBox, 7}, {3, ImVec2(5.0f, 5.0f), RoundedBox, 1}},
          {{1, a, RoundedBox, 1}, {3, ImVec2(5.0f, 5.0f), RoundedBox, 1}}}},
    };
    // The first widget not drawn until its entry is forgotten, the second's face kept, then the
    // first back.
    Frames one_forgotten = {four_alike};
    one_forgotten.insert(one_forgotten.end(), 301, {four_alike[1], four_alike[2]});
    one_forgotten.push_back(four_alike);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"first forgotten while the others keep its face", one_forgotten});
    for (const Case& c : all) {
        Canvas cached;
        cached.cache.SetRecordingBudget(c.budget, std::numeric_limits<std::int64_t>::max());
        for (std::size_t frame = 0; frame < c.frames.size(); ++frame) {
            const std::string what = std::string(c.what) + ", frame " + std::to_string(frame);
            Canvas painted;
            for (Canvas* canvas : {&cached, &painted}) {
                canvas->NextFrame();
                canvas->list.AddLine(ImVec2(0, 0), ImVec2(9, 9), 0xffffffffu);
            }
            for (const Drawn& d : c.frames[frame]) {
                cached.Draw(d.id, d.at, d.paint, d.key);
                // Each face painted where it is, recorded under a key no other widget's has.
                painted.Draw(d.id, d.at, d.paint, d.key + (static_cast<std::uint64_t>(d.id + 1) << 40));
            }
            ExpectSameCorners(OnScreen(cached.list), OnScreen(painted.list), what.c_str());
        }
    }
}

}  // namespace
