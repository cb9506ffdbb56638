/*
 * Draws a picture into an ImGui window's draw list without a display and checks the quads that
 * come out. The fixture runs one frame for each call, reads back the vertices and commands that
 * the drawing added, and joins them into one record per quad. The test compares these with the
 * expected corners, texture coordinates and textures, for a picture of one texture and for one cut
 * into stacked bands.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "display/picture_drawing.h"
#include "support/headless_gui_test.h"

namespace {

// One quad as AddImage lays it out: its corners and their texture coordinates.
struct Quad {
    void* texture;
    ImVec2 min, max, uv_min, uv_max;
};

class PictureDrawingTest : public HeadlessGuiTest {
protected:
    // The quads that drawing `image` onto min..max showing uv_min..uv_max adds.
    std::vector<Quad> Drawn(const HmiImage& image, ImVec2 min, ImVec2 max, ImVec2 uv_min, ImVec2 uv_max) {
        ImGui::NewFrame();
        ImGui::Begin("picture");
        ImDrawList& list = *ImGui::GetWindowDrawList();
        // Begin may already have put vertices of the window itself into the list, so only what
        // lies past these sizes is looked at.
        const int first_vertex = list.VtxBuffer.Size;
        const int first_command = list.CmdBuffer.Size;
        AddPicture(list, image, min, max, uv_min, uv_max);
        std::vector<Quad> quads;
        // A quad has four vertices in order round its edge, so the first and the third are
        // opposite corners and give its whole rectangle.
        for (int v = first_vertex; v + 3 < list.VtxBuffer.Size; v += 4) {
            const ImDrawVert& a = list.VtxBuffer[v];
            const ImDrawVert& c = list.VtxBuffer[v + 2];
            quads.push_back(Quad{nullptr, a.pos, c.pos, a.uv, c.uv});
        }
        // Each quad's texture differs from the one before: it has a command of its own.
        std::vector<void*> textures;
        // The search starts one command early because ImGui reuses the last command when it is
        // still empty, so the first quad may land there. Six indices are the two triangles of one
        // quad.
        for (int i = first_command - 1; i < list.CmdBuffer.Size; ++i) {
            if (i >= 0 && list.CmdBuffer[i].TextureId != ImGui::GetIO().Fonts->TexID &&
                list.CmdBuffer[i].ElemCount == 6)
                textures.push_back(list.CmdBuffer[i].TextureId);
        }
        ImGui::End();
        ImGui::EndFrame();
        EXPECT_EQ(textures.size(), quads.size());
        // The size check above does not stop the test, so the loop is bounded by both lists.
        for (std::size_t q = 0; q < quads.size() && q < textures.size(); ++q) quads[q].texture = textures[q];
        return quads;
    }
};

void* Texture(int n) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x100 + n)); }

// The bands' heights add up to the picture's: 100 + 100 + 50 = 250 rows.
HmiImage ThreeBands() {
    HmiImage image(Texture(1), 40, 250, "");
    image.bands = {{Texture(1), 100}, {Texture(2), 100}, {Texture(3), 50}};
    return image;
}

TEST_F(PictureDrawingTest, BandsMeetWithoutSeamsAndEachShowsItsOwnRows) {
    struct Case {
        const char* name;
        HmiImage image;
        ImVec2 uv_min, uv_max;
        std::vector<Quad> expected;
    };
    // In the cropped case 100 rows fill 250 pixels, 2.5 pixels a row: the first band's 25 rows end
    // at 62.5, and the second's 75 rows take the other 187.5.
    const std::vector<Case> cases = {
        {"one texture",
         HmiImage(Texture(9), 40, 250, ""),
         ImVec2(0, 0),
         ImVec2(1, 1),
         {{Texture(9), ImVec2(10, 0), ImVec2(50, 250), ImVec2(0, 0), ImVec2(1, 1)}}},
        {"whole picture",
         ThreeBands(),
         ImVec2(0, 0),
         ImVec2(1, 1),
         {{Texture(1), ImVec2(10, 0), ImVec2(50, 100), ImVec2(0, 0), ImVec2(1, 1)},
          {Texture(2), ImVec2(10, 100), ImVec2(50, 200), ImVec2(0, 0), ImVec2(1, 1)},
          {Texture(3), ImVec2(10, 200), ImVec2(50, 250), ImVec2(0, 0), ImVec2(1, 1)}}},
        // Rows 75..175 of 250 (a fit that crops), stretched onto 250 pixels: the third band is
        // not drawn, the first shows its last quarter, the second its first three quarters.
        {"cropped rows",
         ThreeBands(),
         ImVec2(0.25f, 0.3f),
         ImVec2(0.75f, 0.7f),
         {{Texture(1), ImVec2(10, 0), ImVec2(50, 62.5f), ImVec2(0.25f, 0.75f), ImVec2(0.75f, 1)},
          {Texture(2), ImVec2(10, 62.5f), ImVec2(50, 250), ImVec2(0.25f, 0), ImVec2(0.75f, 0.75f)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Quad> quads = Drawn(c.image, ImVec2(10, 0), ImVec2(50, 250), c.uv_min, c.uv_max);
        // Stops here on a wrong count, since the loop below indexes the expected quads by the same
        // number.
        ASSERT_EQ(quads.size(), c.expected.size());
        for (std::size_t q = 0; q < quads.size(); ++q) {
            SCOPED_TRACE(q);
            EXPECT_EQ(quads[q].texture, c.expected[q].texture);
            EXPECT_FLOAT_EQ(quads[q].min.x, c.expected[q].min.x);
            EXPECT_NEAR(quads[q].min.y, c.expected[q].min.y, 1e-3);
            EXPECT_FLOAT_EQ(quads[q].max.x, c.expected[q].max.x);
            EXPECT_NEAR(quads[q].max.y, c.expected[q].max.y, 1e-3);
            EXPECT_NEAR(quads[q].uv_min.x, c.expected[q].uv_min.x, 1e-5);
            EXPECT_NEAR(quads[q].uv_min.y, c.expected[q].uv_min.y, 1e-5);
            EXPECT_NEAR(quads[q].uv_max.x, c.expected[q].uv_max.x, 1e-5);
            EXPECT_NEAR(quads[q].uv_max.y, c.expected[q].uv_max.y, 1e-5);
            if (q > 0) {
                // Compared exactly, unlike the positions above: even a rounding difference between
                // the two edges would mean that the bands do not share one.
                EXPECT_EQ(quads[q].min.y, quads[q - 1].max.y) << "a seam between bands";
            }
        }
    }
}

}  // namespace
