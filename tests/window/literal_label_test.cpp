/*
 * Compares the widgets that show a user's text literally with the library's own, for which "##" in
 * a label starts a hidden id. A table pairs each literal widget with its library counterpart, and
 * most tests run through the whole table. They draw in a captured frame and compare the vertices
 * of text colour, or press the items with a simulated pointer. The last two tests look at the ids,
 * and at the width a window gains from its rows.
 */
#include "window/literal_label.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/draw_capture.h"
#include "support/pointer_driver.h"

namespace {

// Every kind of widget that shows user text; each answers whether it was clicked (a header:
// whether it is open).
struct Kind {
    // Shown when a check fails, and compared by the tests that leave some kinds out, so a renamed
    // kind must be renamed there too.
    const char* name;
    std::function<bool(const LiteralLabel&)> draw;
    std::function<void(const char*)> library;  // the library's own widget with a plain label
};

// Built on the first call and shared by all tests; the functions in it hold no state, so no test
// can affect another through them.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"selectable", [](const LiteralLabel& label) { return LiteralSelectable(label, false); },
         [](const char* label) { ImGui::Selectable(label); }},
        {"button", [](const LiteralLabel& label) { return LiteralButton(label); },
         [](const char* label) { ImGui::Button(label); }},
        {"small button", [](const LiteralLabel& label) { return LiteralSmallButton(label); },
         [](const char* label) { ImGui::SmallButton(label); }},
        {"menu item", [](const LiteralLabel& label) { return LiteralMenuItem(label, true); },
         [](const char* label) { ImGui::MenuItem(label, nullptr, true); }},
        {"collapsing header", [](const LiteralLabel& label) { return LiteralCollapsingHeader(label); },
         [](const char* label) { ImGui::CollapsingHeader(label); }},
        {"tree node",
         [](const LiteralLabel& label) {
             const bool open = LiteralTreeNode("##node", label.text);
             // Only an open node has pushed itself on the library's stack, so only then may it be
             // popped, and within the same frame.
             if (open) ImGui::TreePop();
             return open;
         },
         [](const char* label) {
             if (ImGui::TreeNode(label)) ImGui::TreePop();
         }},
        {"combo face",
         [](const LiteralLabel& label) {
             // The combo's own id is the same for every item, so the key has to come from the id
             // stack around it.
             ImGui::PushID(label.key);
             const bool open = LiteralBeginCombo("##combo", label.text);
             if (open) ImGui::EndCombo();
             ImGui::PopID();
             return open;
         },
         [](const char* label) {
             if (ImGui::BeginCombo("##combo", label)) ImGui::EndCombo();
         }},
    };
    return kinds;
}

// The name with every "#" made an "x", a glyph as wide in the test font: drawn whole, both names
// take as many text vertices.
std::string SameWidthName(std::string name) {
    // "泵##1" becomes "泵xx1". The byte of "#" never occurs inside a longer UTF-8 character, so
    // replacing bytes leaves the others whole.
    std::replace(name.begin(), name.end(), '#', 'x');
    return name;
}

class LiteralLabelTest : public DrawCaptureTest {
protected:
    // The vertices of text colour one widget of `kind` showing `text` draws, and what it logged.
    int GlyphVertices(const Kind& kind, const std::string& text, std::string& logged) {
        BeginCapture();
        // Logging collects the text the widgets show. It must start inside the frame, and the
        // buffer must be copied before LogFinish, which empties it.
        ImGui::LogToBuffer();
        kind.draw(text);
        logged = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        const std::vector<ImDrawVert> drawn = EndCapture();
        // The library draws a glyph as four vertices, so "A###B" cut to "A" would come out 16
        // short. Arrows and check marks of the same colour are counted too, but equally for both
        // names compared.
        return CountColor(drawn, ImGui::GetColorU32(ImGuiCol_Text));
    }
};

TEST_F(LiteralLabelTest, NamesWithTheIdSeparatorShowWholeInEveryKindOfWidget) {
    for (const Kind& kind : Kinds())
        for (const std::string name : {"泵##1", "A###B", "##"}) {
            SCOPED_TRACE(std::string(kind.name) + " " + name);
            std::string logged;
            std::string control_logged;
            const int control = GlyphVertices(kind, SameWidthName(name), control_logged);
            // Without this, a widget that draws no text at all would pass as equal.
            ASSERT_GT(control, 0);
            EXPECT_EQ(GlyphVertices(kind, name, logged), control) << "every character of the name is drawn";
            EXPECT_NE(logged.find(name), std::string::npos) << logged;
        }
}

// A NUL byte in a name is drawn as a character of its own, and what follows it is drawn too.
TEST_F(LiteralLabelTest, NamesWithANulByteShowWholeInEveryKindOfWidget) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::string logged;
        const int control = GlyphVertices(kind, "Puxmp", logged);
        ASSERT_GT(control, 0);
        // The length is given because a plain C string would end after "Pu". The log is not
        // compared, as GlyphVertices copies it only up to the first NUL.
        EXPECT_EQ(GlyphVertices(kind, std::string("Pu\0mp", 5), logged), control);
    }
}

// Where the library would draw a plain label, after a framed item on the same line too.
TEST_F(LiteralLabelTest, PlainNamesLookAsTheLibraryDrawsThem) {
    // The corners of text colour (glyphs, arrows, check marks), once the layout has settled.
    const auto text_corners = [this](const std::function<void()>& draw) {
        std::vector<std::pair<float, float>> corners;
        // Only the last of the three frames is kept, since sizes and positions can still change in
        // the first ones.
        for (int frame = 0; frame < 3; ++frame) {
            BeginCapture();
            ImGui::Button("x");
            ImGui::SameLine();
            draw();
            corners.clear();
            for (const ImDrawVert& v : EndCapture())
                if (v.col == ImGui::GetColorU32(ImGuiCol_Text)) corners.emplace_back(v.pos.x, v.pos.y);
        }
        // Sorted, so that only where things are drawn counts, not the order in which they are
        // drawn.
        std::sort(corners.begin(), corners.end());
        return corners;
    };
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        // A name without "#", as the library would hide part of any other.
        const auto library = text_corners([&] { kind.library("Pump 1"); });
        ASSERT_FALSE(library.empty());
        EXPECT_EQ(text_corners([&] { kind.draw("Pump 1"); }), library);
    }
}

TEST_F(LiteralLabelTest, TwoItemsOfOneNameStaySeparatelyClickable) {
    for (const Kind& kind : Kinds()) {
        // A tree node's id is the caller's, not the text's.
        if (std::string(kind.name) == "combo face" || std::string(kind.name) == "tree node") continue;
        SCOPED_TRACE(kind.name);
        bool answered[2] = {false, false};
        PointerDriver driver("list", [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
            ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
            // The widget is drawn before the old answer is looked at: the other way round, an item
            // that had answered would be skipped in later frames. Keeping the old answer lets a
            // click be seen whichever frame of the driver reports it.
            for (int key = 0; key < 2; ++key) answered[key] = kind.draw({"泵##1", key}) || answered[key];
            ImGui::End();
        });
        for (int key = 0; key < 2; ++key) {
            // Both items show the same text, so the second can be found only if the key gave it an
            // id of its own.
            const ImVec2 at = driver.NthItem("list", key);
            ASSERT_GE(at.x, 0.0f) << "item " << key << " not found as an item of its own";
            // Cleared after the search and before the click, so that only the rest, press and
            // release below can set an answer.
            answered[0] = answered[1] = false;
            driver.Step(at);
            driver.Step(at, true);
            driver.Step(at);
            EXPECT_TRUE(answered[key]) << key;
            EXPECT_FALSE(answered[1 - key]) << key;
            // An open header answers true in every frame; left open, the first one would seem
            // clicked while the second is tested.
            driver.Step(at, true);  // a header closes again
            driver.Step(at);
        }
    }
}

TEST_F(LiteralLabelTest, IdsComeFromTheKeyOrTheWholeText) {
    // The library hashes ids from the id stack of the current window, so they are asked for while
    // a frame is open.
    BeginCapture();
    EXPECT_NE(LiteralLabelId("A###B"), LiteralLabelId("C###B")) << "the library would give both the id of ###B";
    EXPECT_NE(LiteralLabelId("A##1"), LiteralLabelId("A##2"));
    // The same text under two keys gives two ids, and below, two texts under one key give one:
    // with a key, the text has no part in the id.
    EXPECT_NE(LiteralLabelId({"泵", 1}), LiteralLabelId({"泵", 2}));
    EXPECT_EQ(LiteralLabelId({"泵", 1}), LiteralLabelId({"泵（改名）", 1})) << "a renamed thing keeps its id";
    EndCapture();
}

TEST_F(LiteralLabelTest, AListSizedToItsRowsShowsTheWholeName) {
    const char* name = "一个很长的组件名称##甲乙丙丁";
    for (const Kind& kind : Kinds()) {
        // These two take their width from the window or the item width, not from their text, so
        // they would not widen the window.
        if (std::string(kind.name) == "combo face" || std::string(kind.name) == "collapsing header") continue;
        SCOPED_TRACE(kind.name);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration);
        kind.draw(name);
        // The false makes the library measure past the "##": all 15 characters, not just the 9
        // before it.
        const float text_width = ImGui::CalcTextSize(name, nullptr, false).x;
        // The furthest point any item reached, from the window's left edge. It is read before End,
        // while this window is still the current one, and includes the left padding, so it may be
        // more than the text's width.
        const float content_width = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - ImGui::GetWindowPos().x;
        ImGui::End();
        ImGui::Render();
        EXPECT_GE(content_width, text_width) << "a popup or list growing with its rows would cut the name";
    }
}

}  // namespace
