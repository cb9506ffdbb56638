#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/face_cache.h"
#include "platform/large_pages.h"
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

// Colours whose bits, read as a float, are a negative zero and signalling NaNs: a face moved keeps
// them bit for bit. Seven vertices and more: moved four at a time and one by one.
void ColoursOfOddBits(ImDrawList& list, ImVec2 at) {
    list.AddRectFilled(at, ImVec2(at.x + 40.0f, at.y + 20.0f), 0x80000000u);
    list.AddTriangleFilled(ImVec2(at.x, at.y + 30.0f), ImVec2(at.x + 20.0f, at.y + 30.0f), ImVec2(at.x, at.y + 50.0f),
                           0x7f800001u);
    list.AddCircleFilled(ImVec2(at.x + 60.0f, at.y + 30.0f), 9.0f, 0xff800001u, 7);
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
        // Another window's, drawn with the same cache.
        ImDrawList second{ImGui::GetDrawListSharedData()};
        int paints = 0;

        // The next frame's lists, begun as a window's is.
        void NextFrame() {
            cache.NextFrame();
            for (ImDrawList* begun : {&list, &second}) {
                begun->_ResetForNewFrame();
                begun->Flags =
                    ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
                begun->PushClipRect(ImVec2(0, 0), ImVec2(1280, 800), false);
                begun->PushTextureID(ImGui::GetIO().Fonts->TexID);
            }
        }
        // Widget `id`'s face painted by `paint` at `at`, keyed by `key` and `key_bytes` bytes more,
        // into the first list or the second.
        void Draw(int id, ImVec2 at, const FacePainter& paint, std::uint64_t key, bool into_second = false,
                  std::size_t key_bytes = 0) {
            static const std::string padding(std::size_t{4} << 20, 'k');
            hmi::FaceKey& face_key = cache.StartKey().Add(key);
            if (key_bytes > 0) face_key.Add(std::string_view(padding).substr(0, key_bytes));
            cache.Draw(into_second ? second : list, id, at, [&](ImDrawList& into) {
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
        {"colours of odd bits", ColoursOfOddBits, ImVec2(-100.75f, 3000.5f)},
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

// `count` vertices, each indexed once, at fractions of a pixel from the corner, whose texture
// coordinates and colours read as floats are negative zeros, NaNs of odd payloads, denormals and
// infinities: seven of them in turn, so that each falls in every place of four vertices.
FacePainter OddVertices(int count) {
    return [count](ImDrawList& list, ImVec2 at) {
        const std::uint32_t odd[] = {0x80000000u, 0x7fc01234u, 0x7f800001u, 0x00000001u,
                                     0xff800000u, 0x807fffffu, 0xffffffffu};
        const auto bits = [](std::uint32_t word) {
            float value;
            std::memcpy(&value, &word, sizeof value);
            return value;
        };
        if (count == 0) return;
        list.PrimReserve(count, count);
        for (int k = 0; k < count; ++k) {
            list.PrimWriteIdx(static_cast<ImDrawIdx>(list._VtxCurrentIdx));
            list.PrimWriteVtx(ImVec2(at.x + 0.3f * static_cast<float>(k), at.y - 1.7f * static_cast<float>(k)),
                              ImVec2(bits(odd[k % 7]), bits(odd[(k + 3) % 7])), odd[(k + 5) % 7]);
        }
    };
}

// A face copied to another place has each vertex's position moved by the distance between the
// places, as a float addition gives it, and its texture coordinates and colours bit for bit:
// for counts of vertices on either side of every four, up to the most a face keeps, whatever
// the alignment the face lies at, where it is kept and where it is copied to.
TEST_F(FaceTwinsTest, AFaceCopiedElsewhereMovesOnlyItsPositions) {
    const ImVec2 recorded(20.25f, 40.5f);
    const ImVec2 places[] = {
        recorded,                       // not moved
        ImVec2(137.75f, recorded.y),    // across only
        ImVec2(recorded.x, -3.375f),    // down only
        ImVec2(-1000.125f, 0.0f),       // back, to a fraction
        ImVec2(262144.0f, -262144.0f),  // as far as a face is kept
    };
    for (const int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 1001, 65534}) {
        for (int before = 0; before < 4; ++before) {
            for (const ImVec2 at : places) {
                SCOPED_TRACE(testing::Message()
                             << count << " vertices after " << before << ", to " << at.x << ", " << at.y);
                Canvas canvas;
                canvas.NextFrame();
                // Vertices before the face in the list and in the cache's store.
                canvas.Draw(3, recorded, OddVertices(before), 3);
                const int first = canvas.list.VtxBuffer.Size;
                canvas.Draw(1, recorded, OddVertices(count), 1);
                const int copied = canvas.list.VtxBuffer.Size;
                const int paints = canvas.paints;
                canvas.Draw(2, at, OddVertices(count), 1);
                ASSERT_EQ(canvas.paints, paints);
                ASSERT_GE(canvas.list.VtxBuffer.Size, copied + count);
                const ImVec2 shift(at.x - recorded.x, at.y - recorded.y);
                for (int k = 0; k < count; ++k) {
                    const ImDrawVert& from = canvas.list.VtxBuffer[first + k];
                    const ImDrawVert& to = canvas.list.VtxBuffer[copied + k];
                    const float x = from.pos.x + shift.x;
                    const float y = from.pos.y + shift.y;
                    ASSERT_EQ(std::memcmp(&to.pos.x, &x, sizeof x), 0) << "vertex " << k;
                    ASSERT_EQ(std::memcmp(&to.pos.y, &y, sizeof y), 0) << "vertex " << k;
                    ASSERT_EQ(std::memcmp(&to.uv, &from.uv, sizeof to.uv), 0) << "vertex " << k;
                    ASSERT_EQ(to.col, from.col) << "vertex " << k;
                }
            }
        }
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
// key and the stores stay as they were after the first frames, and alike faces are still twins. Each
// run draws every frame faces under keys new to it, alike faces painted once.
TEST_F(FaceTwinsTest, KeysComingAndGoingTakeNoMoreMemory) {
    // The painter and key of widget `id`'s face in a frame.
    struct Face {
        int painter;
        std::uint64_t key;
    };
    const FacePainter painters[] = {RoundedBox, TextOverPicture, Nothing, ClippedCircles};
    struct Run {
        const char* what;
        std::function<Face(std::uint64_t frame, int id)> face;
        // Frames before the memory taken stays as it is.
        std::uint64_t warm_up = 1;
    };
    constexpr int kWidgets = 8;
    const Run runs[] = {
        {"half alike, half each its own",
         [](std::uint64_t frame, int id) {
             // The first widgets show one value, the others one each.
             return Face{0, id < 4 ? 2 * frame : 2 * frame + 1 + (static_cast<std::uint64_t>(id) << 32)};
         }},
        {"alike faces of sizes taking turns, as many alike as the frame says",
         [](std::uint64_t frame, int id) {
             const bool alike = static_cast<std::uint64_t>(id) <= frame % kWidgets;
             return Face{static_cast<int>(frame % 3),
                         alike ? 2 * frame : 2 * frame + 1 + (static_cast<std::uint64_t>(id) << 32)};
         },
         10},
        {"widgets leaving their twins for faces of their own and back",
         [](std::uint64_t frame, int id) {
             const bool own = (frame + static_cast<std::uint64_t>(id)) % 3 == 0;
             return Face{own ? 3 : static_cast<int>(frame % 2),
                         own ? 2 * frame + 1 + (static_cast<std::uint64_t>(id) << 32) : 2 * frame};
         },
         10},
    };
    for (const Run& run : runs) {
        Canvas canvas;
        long warm_up_allocations = 0;
        for (std::uint64_t frame = 0; frame < 20000; ++frame) {
            const long allocated = allocations;
            const int paints = canvas.paints;
            canvas.NextFrame();
            std::uint64_t keys[kWidgets];
            int distinct = 0;
            // The alike faces, of even keys, first: the index of faces by key keeps one key a slot, so
            // a face of its own whose key's hash took the slot in between would hide their twin.
            for (const bool alike : {true, false})
                for (int id = 0; id < kWidgets; ++id) {
                    const Face face = run.face(frame, id);
                    if ((face.key % 2 == 0) != alike) continue;
                    canvas.Draw(id, ImVec2(static_cast<float>(100 * id), 10.0f), painters[face.painter], face.key);
                    if (std::find(keys, keys + distinct, face.key) == keys + distinct) keys[distinct++] = face.key;
                }
            ASSERT_EQ(canvas.paints - paints, distinct) << run.what << ", frame " << frame;
            if (frame < run.warm_up)
                warm_up_allocations += allocations - allocated;
            else
                ASSERT_EQ(allocations, allocated) << run.what << ", frame " << frame;
        }
        EXPECT_GT(warm_up_allocations, 0) << run.what;
        EXPECT_EQ(canvas.cache.size(), static_cast<std::size_t>(kWidgets)) << run.what;
    }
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

// A face of `count` bars, as large as its count says.
FacePainter Bars(int count) {
    return [count](ImDrawList& list, ImVec2 at) {
        for (int k = 0; k < count; ++k) {
            const float x = at.x + static_cast<float>(k % 100);
            const float y = at.y + static_cast<float>(k / 100);
            list.AddRectFilled(ImVec2(x, y), ImVec2(x + 1.0f, y + 1.0f), 0xff000000u | static_cast<ImU32>(k));
        }
    };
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
// change, and where the pages prepared for a large page hold what the cache keeps or run out
// part-way: each frame gives the renderer what painting every face in its place gives.
TEST_F(FaceTwinsTest, AlikeFacesThroughChangesDrawWhatPaintingThemGives) {
    // Where a face goes: the first list, or the second under this context or another.
    enum Into { kFirst, kSecond, kSecondInAnotherContext };
    struct Drawn {
        int id;
        ImVec2 at;
        FacePainter paint;
        std::uint64_t key;
        Into into = kFirst;
        // Key bytes past `key`.
        std::size_t key_bytes = 0;
    };
    using Frames = std::vector<std::vector<Drawn>>;
    const ImVec2 a(20.0f, 20.0f);
    const ImVec2 b(300.0f, 200.0f);
    const std::vector<Drawn> alike = {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}};
    // Done before each frame of a case, with its number and the cached canvas.
    using Before = std::function<void(std::size_t, std::unique_ptr<Canvas>&)>;
    struct Case {
        std::string what;
        Frames frames;
        // Faces the cached canvas records a frame, and for how long.
        std::size_t budget = std::numeric_limits<std::size_t>::max();
        std::int64_t nanoseconds = std::numeric_limits<std::int64_t>::max();
        Before before = nullptr;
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
        // Places on no screen yet finite: some farther apart than any float, one where a face recorded
        // keeps no fraction of a pixel.
        {"twin and face moved from one end of the floats to the other",
         {{{1, ImVec2(-std::numeric_limits<float>::max(), 0.0f), RoundedBox, 1},
           {2, ImVec2(std::numeric_limits<float>::max(), 0.0f), RoundedBox, 1}},
          {{1, ImVec2(std::numeric_limits<float>::max(), 5.0f), RoundedBox, 1},
           {2, ImVec2(5.0f, -std::numeric_limits<float>::max()), RoundedBox, 1}},
          {{1, ImVec2(1e8f, 0.0f), RoundedBox, 1}, {2, ImVec2(5.0f, std::numeric_limits<float>::max()), RoundedBox, 1}},
          {{1, ImVec2(3.0e6f, 0.25f), RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}}}},
    };
    // The first widget not drawn until its entry is forgotten, the second's face kept, then the
    // first back.
    Frames one_forgotten = {four_alike};
    one_forgotten.insert(one_forgotten.end(), 301, {four_alike[1], four_alike[2]});
    one_forgotten.push_back(four_alike);
    const ImVec2 c(500.0f, 300.0f);
    const std::vector<Drawn> circles = {{1, a, ClippedCircles, 2}, {2, b, ClippedCircles, 2}};
    const auto flipping = [&](int frames) {
        Frames flips;
        for (int frame = 0; frame < frames; ++frame)
            flips.push_back(frame % 2 == 0 ? four_alike
                                           : Frames::value_type{{1, a, TextOverPicture, 2},
                                                                {2, b, TextOverPicture, 2},
                                                                {3, four_alike[2].at, TextOverPicture, 2},
                                                                {4, four_alike[3].at, TextOverPicture, 2}});
        return flips;
    };
    // Makes the list's buffers move elsewhere.
    const FacePainter grow = [](ImDrawList& list, ImVec2) {
        list.VtxBuffer.reserve(list.VtxBuffer.Capacity + 64);
        list.IdxBuffer.reserve(list.IdxBuffer.Capacity + 64);
    };
    const Case more[] = {
        {"face made free, then drawn again under its key",
         {alike, circles, {{3, c, RoundedBox, 1}, {1, a, RoundedBox, 1}, circles[1]}, alike, alike}},
        {"free face's room taken by another key, larger, then smaller",
         {alike,
          circles,
          {{3, c, TexturesUnderClips, 3}, circles[0], circles[1]},
          {{3, c, Nothing, 4}, {1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}},
          {{4, c, TexturesUnderClips, 3}, {3, a, RoundedBox, 1}, {2, b, Nothing, 4}},
          {{4, c, TexturesUnderClips, 3}, {3, a, RoundedBox, 1}, {2, b, Nothing, 4}}}},
        {"time out while alike faces flip every frame", flipping(6), std::numeric_limits<std::size_t>::max(), 0},
        {"one face a frame while alike faces flip every frame", flipping(6), 1},
        {"face too large to keep beside its old twins",
         {alike,
          {{1, a, TooLargeToKeep, 9}, {2, b, RoundedBox, 1}, {3, c, RoundedBox, 1}},
          {{1, a, TooLargeToKeep, 9}, {2, b, TooLargeToKeep, 9}, {3, c, RoundedBox, 1}},
          {{3, c, RoundedBox, 1}, {1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}}}},
        {"alike faces of ids not cached among cached ones",
         {{{-1, a, RoundedBox, 1}, {65536, b, RoundedBox, 1}, {0, c, RoundedBox, 1}, {65535, b, RoundedBox, 1}},
          {{65536, a, RoundedBox, 1}, {-1, b, RoundedBox, 1}, {65535, c, RoundedBox, 1}, {0, a, RoundedBox, 1}},
          {{0, a, ClippedCircles, 2},
           {65535, b, ClippedCircles, 2},
           {std::numeric_limits<int>::min(), c, ClippedCircles, 2}},
          {{65535, b, RoundedBox, 1}, {0, c, RoundedBox, 1}}}},
        {"one id drawn twice a frame",
         {{{1, a, RoundedBox, 1}, {1, b, RoundedBox, 1}, {2, c, RoundedBox, 1}},
          {{1, a, ClippedCircles, 2}, {1, b, RoundedBox, 1}, {2, c, RoundedBox, 1}},
          {{2, c, ClippedCircles, 2}, {1, a, ClippedCircles, 2}, {1, b, TexturesUnderClips, 3}},
          {{2, c, ClippedCircles, 2}, {1, a, ClippedCircles, 2}, {1, b, TexturesUnderClips, 3}},
          {{1, a, RoundedBox, 1}, {1, a, RoundedBox, 1}}}},
        {"lists moving elsewhere between twins",
         {{{1, a, RoundedBox, 1}, {-1, a, grow, 0}, {2, b, RoundedBox, 1}},
          {{1, a, RoundedBox, 1}, {-1, a, grow, 0}, {2, b, RoundedBox, 1}},
          {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}, {-1, a, grow, 0}},
          {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}}}},
        {"twins in two lists and two contexts",
         {{{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1, kSecond}, {3, c, RoundedBox, 1, kSecondInAnotherContext}},
          {{1, a, RoundedBox, 1, kSecond}, {2, b, RoundedBox, 1}, {3, c, RoundedBox, 1, kSecondInAnotherContext}},
          {{2, b, RoundedBox, 1}, {1, a, RoundedBox, 1, kSecondInAnotherContext}, {3, c, RoundedBox, 1, kSecond}},
          {{2, b, RoundedBox, 1}, {1, a, RoundedBox, 1, kSecondInAnotherContext}, {3, c, RoundedBox, 1, kSecond}}}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(more), std::end(more));
    // The first widgets' face made free, its room released by a sweep, then its key drawn again.
    Frames released = {alike};
    released.insert(released.end(), 600, circles);
    released.push_back({{3, c, RoundedBox, 1}, {1, a, RoundedBox, 1}});
    released.push_back(alike);
    all.push_back({"free face's room released, then its key drawn again", released});
    all.push_back({"first forgotten while the others keep its face", one_forgotten});
    // Large faces recorded anew, larger, under new keys until the stores hold more unused than
    // used, so that the sweep at the 300th frame moves what is kept; a face made free just before
    // it by taking a twin's, then recorded again, and every face drawn elsewhere after.
    const auto large = [](int grown, std::uint64_t key, float moved) {
        std::vector<Drawn> faces;
        for (int id = 10; id < 20; ++id)
            faces.push_back({id, ImVec2(moved + static_cast<float>(id), 600.0f), Bars(2100 + 100 * grown),
                             key + static_cast<std::uint64_t>(id)});
        return faces;
    };
    const auto with = [](std::vector<Drawn> faces, const std::vector<Drawn>& more) {
        faces.insert(faces.end(), more.begin(), more.end());
        return faces;
    };
    const std::vector<Drawn> shared = {{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}, {3, c, ClippedCircles, 2}};
    Frames compacted = {with(shared, large(0, 100, 0.0f)), with(shared, large(1, 200, 0.0f)),
                        with(shared, large(2, 300, 0.0f))};
    compacted.insert(compacted.end(), 295, shared);
    compacted.push_back({{1, a, RoundedBox, 1}, {2, b, RoundedBox, 1}, {3, c, RoundedBox, 1}});
    for (float moved : {0.0f, 7.0f, 31.0f})
        compacted.push_back(with({{4, ImVec2(moved, 90.0f), ClippedCircles, 2},
                                  {3, ImVec2(c.x + moved, c.y), RoundedBox, 1},
                                  {5, ImVec2(moved, 700.0f), ClippedCircles, 2},
                                  {1, ImVec2(a.x + moved, a.y), RoundedBox, 1}},
                                 large(2, 300, moved)));
    all.push_back({"faces kept moved while shared and free ones lie among them", compacted});
    // Pages prepared for a large page, from which the cached canvas's first face takes its memory,
    // the first blocks of its stores too, while they last; the canvases painted each frame take what
    // it leaves. Given as the large pages prepared before frames.
    const auto preparing = [](std::vector<std::pair<std::size_t, std::size_t>> pages_before) -> Before {
        return [pages_before](std::size_t frame, std::unique_ptr<Canvas>&) {
            for (const auto& [before, pages] : pages_before)
                if (before == frame) {
                    hmi::platform::PrepareLargePages(pages * hmi::platform::kLargePageBytes);
                    hmi::platform::AwaitPreparedLargePages();
                }
        };
    };
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    constexpr std::int64_t kAnyTime = std::numeric_limits<std::int64_t>::max();
    // The large faces growing past the stores' first blocks, then moved, with no sweep between.
    Frames grown(compacted.begin(), compacted.begin() + 3);
    grown.insert(grown.end(), compacted.end() - 3, compacted.end());
    // The first face takes a large page for the stamps, three for the recordings (mapped anew when
    // fewer are left), one for the entries, the keys' first block, one for the index of twins, then
    // the vertices', the indices' and the commands' first blocks: the pages run out with only the
    // keys' taken (3 and 6), the vertices' too (8), all but the commands' (9), exactly with the
    // last (10) or leave one (11).
    for (const std::size_t pages : {3, 6, 8, 9, 10, 11})
        all.push_back({"faces kept while " + std::to_string(pages) + " large pages prepared last", grown, kAll,
                       kAnyTime, preparing({{0, pages}})});
    all.push_back({"faces kept in pages prepared, moved by a sweep into the heap", compacted, kAll, kAnyTime,
                   preparing({{0, 10}})});
    all.push_back({"faces kept in pages prepared, moved by a sweep into pages prepared again", compacted, kAll,
                   kAnyTime, preparing({{0, 16}, {299, 16}})});
    all.push_back({"faces kept in pages prepared, growing into pages prepared again", grown, kAll, kAnyTime,
                   preparing({{0, 16}, {1, 16}, {2, 16}})});
    all.push_back({"faces kept in pages prepared by a cache made anew after the first let go of its own", grown, kAll,
                   kAnyTime, [&](std::size_t frame, std::unique_ptr<Canvas>& cached) {
                       preparing({{0, 40}})(frame, cached);
                       if (frame == 1) cached = std::make_unique<Canvas>();
                   }});
    // Alike faces made anew and let go in every frame, within the room of the ones before.
    Frames flips;
    for (int frame = 0; frame < 6; ++frame) {
        flips.push_back(four_alike);
        if (frame % 2 == 1)
            for (Drawn& drawn : flips.back()) drawn = {drawn.id, drawn.at, ClippedCircles, 2};
    }
    all.push_back({"alike faces flipping every frame in pages prepared", flips, kAll, kAnyTime, preparing({{0, 16}})});
    // The first face's key more than a large page: one page left for it after the stamps,
    // recordings and entries (6), two (7), plenty (16).
    const std::size_t long_key = std::size_t{3} << 20;
    const Frames long_keys = {
        {{1, a, RoundedBox, 1, kFirst, long_key}, {2, b, RoundedBox, 1, kFirst, long_key}},
        {{1, a, ClippedCircles, 2, kFirst, long_key}, {2, b, RoundedBox, 1, kFirst, long_key}},
        {{1, a, ClippedCircles, 2, kFirst, long_key}, {2, b, ClippedCircles, 2, kFirst, long_key}}};
    for (const std::size_t pages : {6, 7, 16})
        all.push_back({"keys past a large page while " + std::to_string(pages) + " large pages prepared last",
                       long_keys, kAll, kAnyTime, preparing({{0, pages}})});
    ImGuiContext* const ours = ImGui::GetCurrentContext();
    ImGuiContext* const another = ImGui::CreateContext(ImGui::GetIO().Fonts);
    ImGui::SetCurrentContext(another);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 800.0f);
    ImGui::NewFrame();
    ImGui::SetCurrentContext(ours);
    // A frame of each context's own too: a face left where the last frame wrote it is not written again.
    const auto next_gui_frame = [&] {
        for (ImGuiContext* context : {another, ours}) {
            ImGui::SetCurrentContext(context);
            ImGui::EndFrame();
            ImGui::NewFrame();
        }
    };
    for (const Case& c : all) {
        auto cached = std::make_unique<Canvas>();
        cached->cache.SetRecordingBudget(c.budget, c.nanoseconds);
        for (std::size_t frame = 0; frame < c.frames.size(); ++frame) {
            const std::string what = c.what + ", frame " + std::to_string(frame);
            next_gui_frame();
            if (c.before) c.before(frame, cached);
            Canvas painted;
            for (Canvas* canvas : {cached.get(), &painted}) {
                canvas->NextFrame();
                canvas->list.AddLine(ImVec2(0, 0), ImVec2(9, 9), 0xffffffffu);
            }
            for (const Drawn& d : c.frames[frame]) {
                if (d.into == kSecondInAnotherContext) ImGui::SetCurrentContext(another);
                cached->Draw(d.id, d.at, d.paint, d.key, d.into != kFirst, d.key_bytes);
                // Each face painted where it is, recorded under a key no other widget's has.
                painted.Draw(d.id, d.at, d.paint, d.key + (static_cast<std::uint64_t>(d.id + 1) << 40),
                             d.into != kFirst, d.key_bytes);
                ImGui::SetCurrentContext(ours);
            }
            ExpectSameCorners(OnScreen(cached->list), OnScreen(painted.list), what.c_str());
            ExpectSameCorners(OnScreen(cached->second), OnScreen(painted.second), (what + ", second list").c_str());
        }
    }
    // What is left of them goes back to the system, for the tests after.
    hmi::platform::PrepareLargePages(0);
    ImGui::SetCurrentContext(another);
    ImGui::EndFrame();
    ImGui::DestroyContext(another);
    ImGui::SetCurrentContext(ours);
}

}  // namespace
