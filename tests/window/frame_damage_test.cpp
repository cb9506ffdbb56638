/*
 * Checks, without a window, how changed screen tiles are found and how a redraw is cut down to
 * them. Hand-made draw data goes to FrameDamage, whose Compare measures each frame against the one
 * passed before it and keeps the new one as the next baseline, so the order of calls within a test
 * matters. DamagedRedraw then builds draw data for the changed tiles from the same frame and that
 * damage. Rectangles are left, top, right, bottom in pixels, rounded outwards to 16-pixel tiles.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "window/damaged_redraw.h"
#include "window/frame_damage.h"

namespace {

// The target is 16 by 8 tiles, so both sides end on a tile edge.
constexpr int kWidth = 256;
constexpr int kHeight = 128;
const ImVec4 kWholeClip(0.0f, 0.0f, kWidth, kHeight);
const ImTextureID kFontTexture = reinterpret_cast<ImTextureID>(7);
// Every quad shares this coordinate, so quads differ only in position, colour and clip unless a
// test changes more.
const ImVec2 kWhiteUv(0.001f, 0.002f);

// Draw data put together by hand, as the GUI library fills them: quads as corners a b c, a c d,
// one command per run of equal clip and texture.
class HandMadeFrame {
public:
    // Lists are held by pointer, so a reference returned earlier stays valid when more lists are
    // added.
    ImDrawList& NewList() {
        lists_.push_back(std::make_unique<ImDrawList>(nullptr));
        return *lists_.back();
    }

    static void Quad(ImDrawList& list, ImVec4 box, ImU32 colour, ImVec4 clip = kWholeClip) {
        // Only the clip is compared, because every quad uses the same texture; equal clips in a
        // row extend the last command.
        if (list.CmdBuffer.empty() || list.CmdBuffer.back().ClipRect.x != clip.x ||
            list.CmdBuffer.back().ClipRect.y != clip.y || list.CmdBuffer.back().ClipRect.z != clip.z ||
            list.CmdBuffer.back().ClipRect.w != clip.w) {
            ImDrawCmd command;
            command.ClipRect = clip;
            command.TextureId = kFontTexture;
            // The command's indices start where the index buffer ends now, so this has to be read
            // before the quad's indices are added.
            command.IdxOffset = static_cast<unsigned int>(list.IdxBuffer.Size);
            list.CmdBuffer.push_back(command);
        }
        // Indices count from the start of the list. The second quad has first = 4 and adds 4, 5,
        // 6, 4, 6, 7.
        const auto first = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
        for (const ImVec2 corner :
             {ImVec2(box.x, box.y), ImVec2(box.z, box.y), ImVec2(box.z, box.w), ImVec2(box.x, box.w)})
            list.VtxBuffer.push_back(ImDrawVert{corner, kWhiteUv, colour});
        for (const int corner : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(first + corner));
        list.CmdBuffer.back().ElemCount += 6;
    }

    // The result points into pointers_ and is refilled on each call, so lists added later appear
    // only after another call, and a DisplayPos changed by a test is reset to zero.
    ImDrawData& Data() {
        pointers_.clear();
        for (const auto& list : lists_) pointers_.push_back(list.get());
        data_.Valid = true;
        data_.CmdLists = pointers_.data();
        data_.CmdListsCount = static_cast<int>(pointers_.size());
        data_.DisplayPos = ImVec2(0.0f, 0.0f);
        data_.DisplaySize = ImVec2(kWidth, kHeight);
        data_.FramebufferScale = ImVec2(1.0f, 1.0f);
        return data_;
    }

private:
    std::vector<std::unique_ptr<ImDrawList>> lists_;
    std::vector<ImDrawList*> pointers_;
    ImDrawData data_;
};

constexpr ImU32 kGrey = IM_COL32(200, 200, 200, 255);
constexpr ImU32 kRed = IM_COL32(220, 0, 0, 255);
constexpr ImU32 kGreen = IM_COL32(0, 200, 0, 255);
constexpr ImU32 kBlue = IM_COL32(0, 0, 220, 255);

// A panel over the whole target, a lamp A at (20, 20)-(40, 30) and a box B elsewhere.
void Page(HandMadeFrame& frame, ImU32 lamp, float box_x = 150.0f) {
    ImDrawList& list = frame.NewList();
    HandMadeFrame::Quad(list, ImVec4(0, 0, kWidth, kHeight), kGrey);
    HandMadeFrame::Quad(list, ImVec4(20, 20, 40, 30), lamp);
    HandMadeFrame::Quad(list, ImVec4(box_x, 70, box_x + 20, 90), kBlue);
}

TEST(FrameDamage, OnlyTheTilesUnderChangedTrianglesChange) {
    FrameDamage damage;
    HandMadeFrame first;
    Page(first, kRed);
    // With no earlier frame to compare with, the whole target counts as changed; the same frame
    // passed again yields no rectangles.
    EXPECT_EQ(damage.Compare(first.Data(), kWidth, kHeight), (std::vector<PixelRect>{{0, 0, kWidth, kHeight}}))
        << "nothing shown yet";
    EXPECT_TRUE(damage.Compare(first.Data(), kWidth, kHeight).empty());

    HandMadeFrame lamp_changed;
    Page(lamp_changed, kGreen);
    // The lamp spans x 20 to 40 and y 20 to 30, which rounds outwards to 16 to 48 and 16 to 32.
    EXPECT_EQ(damage.Compare(lamp_changed.Data(), kWidth, kHeight), (std::vector<PixelRect>{{16, 16, 48, 32}}));
    // A tile maps to the index of the rectangle holding it, or to -1 outside them. The right edge
    // is exclusive: 48 is where the fourth column starts.
    EXPECT_EQ(damage.RectOfTile(1, 1), 0);
    EXPECT_EQ(damage.RectOfTile(3, 1), -1);

    // Where the box was and where it is now, two tiles apart on the same rows.
    HandMadeFrame box_moved;
    Page(box_moved, kGreen, 200.0f);
    // x 150 to 170 rounds to 144 to 176, and 200 to 220 to 192 to 224. The untouched column
    // between them keeps the rectangles apart.
    EXPECT_EQ(damage.Compare(box_moved.Data(), kWidth, kHeight),
              (std::vector<PixelRect>{{144, 64, 176, 96}, {192, 64, 224, 96}}));
}

TEST(FrameDamage, TheSamePictureFromOtherBuffersChangesNothing) {
    FrameDamage damage;
    HandMadeFrame first;
    Page(first, kRed);
    damage.Compare(first.Data(), kWidth, kHeight);

    // A list clipped away entirely and a list split in two move every offset, not a pixel.
    HandMadeFrame shifted;
    // This clip has no area, so the quad takes up buffer space but reaches no pixel.
    HandMadeFrame::Quad(shifted.NewList(), ImVec4(0, 0, 50, 50), kBlue, ImVec4(10, 10, 10, 10));
    ImDrawList& panel = shifted.NewList();
    HandMadeFrame::Quad(panel, ImVec4(0, 0, kWidth, kHeight), kGrey);
    ImDrawList& widgets = shifted.NewList();
    HandMadeFrame::Quad(widgets, ImVec4(20, 20, 40, 30), kRed);
    HandMadeFrame::Quad(widgets, ImVec4(150, 70, 170, 90), kBlue);
    EXPECT_TRUE(damage.Compare(shifted.Data(), kWidth, kHeight).empty());

    // Drawing order is part of the picture.
    HandMadeFrame reordered;
    ImDrawList& list = reordered.NewList();
    HandMadeFrame::Quad(list, ImVec4(20, 20, 40, 30), kRed);
    // The panel now covers the lamp, so the lamp's tiles change. The box still comes after the
    // panel, so its tiles see the same order as before.
    HandMadeFrame::Quad(list, ImVec4(0, 0, kWidth, kHeight), kGrey);
    HandMadeFrame::Quad(list, ImVec4(150, 70, 170, 90), kBlue);
    EXPECT_EQ(damage.Compare(reordered.Data(), kWidth, kHeight), (std::vector<PixelRect>{{16, 16, 48, 32}}));
}

TEST(FrameDamage, ANewSizeOrADrawCallbackChangesEverything) {
    FrameDamage damage;
    HandMadeFrame frame;
    Page(frame, kRed);
    damage.Compare(frame.Data(), kWidth, kHeight);
    // 136 is not a multiple of 16, so the last row of tiles is cut off at the target's edge.
    EXPECT_EQ(damage.Compare(frame.Data(), kWidth, kHeight + 8), (std::vector<PixelRect>{{0, 0, kWidth, kHeight + 8}}));
    EXPECT_TRUE(damage.Compare(frame.Data(), kWidth, kHeight + 8).empty());

    HandMadeFrame with_callback;
    Page(with_callback, kRed);
    ImDrawCmd callback;
    // The callback does nothing; its presence alone makes the frame count as wholly changed, since
    // its drawing cannot be read from the buffers.
    callback.UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
    with_callback.NewList().CmdBuffer.push_back(callback);
    // The comma operator runs Compare first, so the share read after it belongs to this frame.
    EXPECT_DOUBLE_EQ((damage.Compare(with_callback.Data(), kWidth, kHeight + 8), damage.ChangedShare()), 1.0);
    EXPECT_DOUBLE_EQ((damage.Compare(frame.Data(), kWidth, kHeight + 8), damage.ChangedShare()), 1.0)
        << "what the callback drew must be drawn over";
    EXPECT_TRUE(damage.Compare(frame.Data(), kWidth, kHeight + 8).empty());
}

// A frame drawn again from the very same buffers, with one thing the renderer reads changed in
// place: the change is seen, however cheaply an unchanged frame is told apart.
TEST(FrameDamage, AChangeInPlaceOfAnythingTheRendererReadsIsSeen) {
    const ImTextureID other_texture = reinterpret_cast<ImTextureID>(9);
    // The changes are plain function pointers, whose lambdas cannot capture, so the other texture
    // is handed in as an argument. In Page's list, vertices 4 to 7 and indices 6 to 11 are the
    // lamp's; setting index 6 to 8 pulls one of its corners to the box.
    const struct {
        const char* what;
        void (*change)(ImDrawData& data, ImDrawList& list, ImTextureID other);
    } cases[] = {
        {"a vertex colour", [](ImDrawData&, ImDrawList& list, ImTextureID) { list.VtxBuffer[4].col = kGreen; }},
        {"a texture coordinate",
         [](ImDrawData&, ImDrawList& list, ImTextureID) { list.VtxBuffer[4].uv = ImVec2(0.5f, 0.5f); }},
        {"an index", [](ImDrawData&, ImDrawList& list, ImTextureID) { list.IdxBuffer[6] = 8; }},
        {"the texture", [](ImDrawData&, ImDrawList& list, ImTextureID other) { list.CmdBuffer[0].TextureId = other; }},
        {"the clip",
         [](ImDrawData&, ImDrawList& list, ImTextureID) { list.CmdBuffer[0].ClipRect = ImVec4(0, 0, 64, kHeight); }},
        {"the display offset", [](ImDrawData& data, ImDrawList&, ImTextureID) { data.DisplayPos = ImVec2(16, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new baseline and frame for each case keep one change from leaking into the next.
        FrameDamage damage;
        HandMadeFrame frame;
        Page(frame, kRed);
        // Data() is called once and its result reused, because another call would undo the display
        // offset case.
        ImDrawData& data = frame.Data();
        damage.Compare(data, kWidth, kHeight);
        ASSERT_TRUE(damage.Compare(data, kWidth, kHeight).empty());
        c.change(data, *data.CmdLists[0], other_texture);
        EXPECT_FALSE(damage.Compare(data, kWidth, kHeight).empty());
        EXPECT_TRUE(damage.Compare(data, kWidth, kHeight).empty()) << "the changed frame is the one shown now";
    }
}

// Every colour the redraw's vertices carry.
std::vector<ImU32> Colours(const ImDrawList& list) {
    std::vector<ImU32> colours;
    for (const ImDrawVert& vertex : list.VtxBuffer) colours.push_back(vertex.col);
    return colours;
}

// The redraw after the page drawn by `page` turned its lamp from red to green.
class DamagedRedrawTest : public ::testing::Test {
protected:
    static constexpr ImU32 kBackground = IM_COL32(1, 2, 3, 255);

    // The first Compare sets the baseline and the second leaves just the lamp's damage for Build
    // to use. Frames and redraw are members, so they outlive this call while the test reads the
    // result.
    const ImDrawData& LampTurnedGreen(void (*page)(HandMadeFrame&, ImU32)) {
        page(first_, kRed);
        damage_.Compare(first_.Data(), kWidth, kHeight);
        page(changed_, kGreen);
        damage_.Compare(changed_.Data(), kWidth, kHeight);
        return redraw_.Build(changed_.Data(), damage_, kHeight,
                             DamagedRedraw::Backdrop{kBackground, kFontTexture, kWhiteUv});
    }

    FrameDamage damage_;
    HandMadeFrame first_;
    HandMadeFrame changed_;
    DamagedRedraw redraw_;
};

TEST_F(DamagedRedrawTest, RedrawsWhatReachesTheChangedTilesClippedToThem) {
    // Page has a third parameter with a default, so it does not fit the function pointer without
    // this wrapper.
    const ImDrawData& data = LampTurnedGreen([](HandMadeFrame& frame, ImU32 lamp) { Page(frame, lamp); });
    ASSERT_EQ(data.CmdListsCount, 1);
    const ImDrawList& list = *data.CmdLists[0];
    // The opaque panel hides the background under the tiles, and the box lies elsewhere.
    EXPECT_EQ(Colours(list), (std::vector<ImU32>{kGrey, kGrey, kGrey, kGrey, kGreen, kGreen, kGreen, kGreen}));
    EXPECT_EQ(list.IdxBuffer.Size, 12);
    // The clips confine the drawing to the lamp's tiles, even where a quad such as the panel
    // reaches beyond them.
    for (const ImDrawCmd& command : list.CmdBuffer) {
        EXPECT_GE(command.ClipRect.x, 16.0f);
        EXPECT_GE(command.ClipRect.y, 16.0f);
        EXPECT_LE(command.ClipRect.z, 48.0f);
        EXPECT_LE(command.ClipRect.w, 32.0f);
    }
    // Three quads of six indices are still there, so Build did not trim the frame it read from.
    EXPECT_EQ(changed_.Data().CmdLists[0]->IdxBuffer.Size, 18) << "the frame itself is left as it was";
}

TEST_F(DamagedRedrawTest, FillsTheChangedTilesWithTheBackgroundUnderATranslucentPanel) {
    const ImDrawList& list =
        *LampTurnedGreen([](HandMadeFrame& frame, ImU32 lamp) {
             ImDrawList& page = frame.NewList();
             // Half-transparent, so old pixels would show through unless the background is laid
             // down first.
             HandMadeFrame::Quad(page, ImVec4(0, 0, kWidth, kHeight), IM_COL32(200, 200, 200, 128));
             HandMadeFrame::Quad(page, ImVec4(20, 20, 40, 30), lamp);
         }).CmdLists[0];
    ASSERT_GE(list.VtxBuffer.Size, 4);
    // The background quad comes first, with its corners exactly on the changed rectangle.
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(list.VtxBuffer[corner].col, kBackground);
        EXPECT_TRUE(list.VtxBuffer[corner].pos.x == 16.0f || list.VtxBuffer[corner].pos.x == 48.0f);
        EXPECT_TRUE(list.VtxBuffer[corner].pos.y == 16.0f || list.VtxBuffer[corner].pos.y == 32.0f);
    }
    // Three quads of six indices, against 12 under the opaque panel, where background and box are
    // both left out.
    EXPECT_EQ(list.IdxBuffer.Size, 18) << "background, panel, lamp";
}

}  // namespace
