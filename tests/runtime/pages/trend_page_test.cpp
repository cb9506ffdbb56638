#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/trend_chart.h"
#include "runtime/trend_page.h"
#include "support/gui_context_test.h"
#include "support/pointer_driver.h"

namespace {

class TrendPage : public GuiContextTest, protected RuntimeFixture {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        // As the workbench's renderer does: a chart of 10000 points passes 65536 vertices.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        state.show_trends = true;
    }

    // One frame of the page; the vertices the page's window drew.
    int Frame(bool editing, bool& modified) {
        ImGui::NewFrame();
        hmi::DrawTrends(model, state, host, editing, modified);
        ImGui::Render();
        const ImGuiWindow* window = ImGui::FindWindowByName("趋势记录");
        return window == nullptr || !window->Active ? -1 : window->DrawList->VtxBuffer.Size;
    }
};

// What one line and one point of the chart add to a draw list under this frame's settings.
struct ChartMarkVertices {
    int line = 0;
    int point = 0;
};

ChartMarkVertices MeasureChartMarks() {
    ImGui::NewFrame();
    ImDrawList probe(ImGui::GetDrawListSharedData());
    probe._ResetForNewFrame();
    probe.PushClipRectFullScreen();
    probe.PushTextureID(ImGui::GetIO().Fonts->TexID);
    probe.AddLine(ImVec2(10, 10), ImVec2(40, 30), IM_COL32_WHITE, 1.5f);
    const int line = probe.VtxBuffer.Size;
    probe.AddCircleFilled(ImVec2(50, 50), 2.0f, IM_COL32_WHITE);
    const int point = probe.VtxBuffer.Size - line;
    ImGui::EndFrame();
    return {line, point};
}

// 5000 samples of each of two tags, 100 ms apart, drawn as one series per tag.
std::deque<hmi::TrendSample> TwoTags() {
    std::deque<hmi::TrendSample> samples;
    for (int i = 0; i < 10000; ++i) {
        hmi::TrendSample sample;
        sample.time_ms = 1767225600000 + (i / 2) * 100;
        sample.tag = 1 + i % 2;
        sample.value = i % 50;
        sample.good = true;
        sample.name = sample.tag == 1 ? "液位" : "温度";
        sample.binding = "b";
        samples.push_back(sample);
    }
    return samples;
}

TEST_F(TrendPage, DrawsTenThousandLiveSamples) {
    const ChartMarkVertices mark = MeasureChartMarks();
    ASSERT_GT(mark.line, 0);
    ASSERT_GT(mark.point, 0);
    bool modified = false;
    model.trend.interval_ms = 100;
    const int empty = Frame(false, modified);
    ASSERT_GT(empty, 0);
    state.trend_live = TwoTags();
    const int whole = Frame(false, modified);
    // Every sample a point, every neighbour of the same tag joined.
    EXPECT_GE(whole - empty, 10000 * mark.point + 2 * 4999 * mark.line);

    // A binding that changes with every sample of tag 1 joins none of them.
    for (std::size_t i = 0; i < state.trend_live.size(); i += 2)
        state.trend_live[i].binding = "b" + std::to_string(i % 4);
    EXPECT_EQ(whole - Frame(false, modified), 4999 * mark.line);

    // Every other sample of tag 2 invalid: no point for it and no line on either side of it.
    state.trend_live = TwoTags();
    for (std::size_t i = 1; i < state.trend_live.size(); i += 4) state.trend_live[i].good = false;
    EXPECT_EQ(whole - Frame(false, modified), 2500 * mark.point + 4999 * mark.line);
    EXPECT_FALSE(modified);
}

TEST_F(TrendPage, TheEditorClampsTheIntervalAndMarksTheProject) {
    bool modified = false;
    model.trend.interval_ms = 50;
    Frame(false, modified);
    EXPECT_EQ(model.trend.interval_ms, 100);
    EXPECT_FALSE(modified) << "a clamp is not an edit";

    bool editing = false;
    PointerDriver driver("趋势记录", [&] { hmi::DrawTrends(model, state, host, editing, modified); });
    ImGuiIO& io = ImGui::GetIO();
    // Clicking the field selects its text; the typed number replaces it and Enter ends the edit.
    constexpr int kEnter = 257;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    const auto type = [&](const std::string& text) {
        if (!driver.Click(driver.Id("采样周期 ms"))) return false;
        for (const char c : text) io.AddInputCharacter(static_cast<unsigned>(c));
        driver.Step();
        io.KeysDown[kEnter] = true;
        driver.Step();
        io.KeysDown[kEnter] = false;
        driver.Step();
        return true;
    };
    // Outside the editor the field takes no input.
    type("250");
    EXPECT_EQ(model.trend.interval_ms, 100);
    EXPECT_FALSE(modified);

    editing = true;
    struct Case {
        const char* typed;
        int kept;
    };
    for (const Case& c : {Case{"250", 250}, Case{"50", 100}, Case{"70000", 60000}}) {
        modified = false;
        ASSERT_TRUE(type(c.typed)) << c.typed;
        EXPECT_EQ(model.trend.interval_ms, c.kept) << c.typed;
        EXPECT_TRUE(modified) << c.typed;
    }
    state.show_trends = false;
    EXPECT_EQ(Frame(true, modified), -1);
}

TEST_F(TrendPage, TheLegendOfSixteenTagsStaysWithinTheChartsWidth) {
    for (int tag = 1; tag <= 16; ++tag) {
        for (int i = 0; i < 20; ++i) {
            hmi::TrendSample sample;
            sample.time_ms = 1767225600000 + i * 100;
            sample.tag = tag;
            sample.value = tag + i % 3;
            sample.good = true;
            sample.name = "二号反应釜出口温度 " + std::to_string(tag);
            sample.binding = "b";
            state.trend_live.push_back(sample);
        }
    }
    bool modified = false;
    for (int frame = 0; frame < 3; ++frame) Frame(false, modified);
    const ImGuiWindow* window = ImGui::FindWindowByName("趋势记录");
    ASSERT_NE(window, nullptr);
    EXPECT_LE(window->ContentSize.x, window->ContentRegionRect.GetWidth() + 1.0f)
        << "the legend runs past the chart's right edge";
    EXPECT_EQ(window->ScrollMax.y, 0.0f) << "the chart leaves room for the legend's rows";
}

TEST(TrendLegendRows, ANameThatWouldPassTheEdgeStartsARow) {
    EXPECT_EQ(TrendLegendRowStarts({50, 50, 50}, 100, 400, 10), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(TrendLegendRowStarts({50, 50, 50}, 300, 400, 10), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(TrendLegendRowStarts({500, 50}, 0, 400, 10), (std::vector<bool>{true, true}))
        << "a name wider than the chart has its row to itself";
}

}  // namespace

namespace {

// A button that rewrites the period's text while the user is elsewhere leaves the field no history
// to undo over it: Ctrl+Z in the field then changes nothing, and the program goes on.
TEST_F(TrendPage, UndoAfterTheLastHourButtonKeepsTheTextShown) {
    state.trend_view = 1;
    bool modified = false;
    PointerDriver driver("趋势记录", [&] { hmi::DrawTrends(model, state, host, false, modified); });
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_End] = 35;
    io.KeyMap[ImGuiKey_Z] = 90;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    const auto press = [&](int key, bool ctrl) {
        io.KeysDown[key] = true;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
        io.KeysDown[key] = false;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
    };
    driver.Step();
    ASSERT_TRUE(driver.Click(driver.Id("开始时间")));
    press(35, false);
    io.AddInputCharactersUTF8("XYZ");
    driver.Step();
    press(8, false);
    press(13, false);
    ASSERT_EQ(std::string(state.trend_from_text).substr(19), "XY");

    ASSERT_TRUE(driver.Click(driver.Id("最近一小时")));
    const std::string reset = state.trend_from_text;
    ASSERT_EQ(reset.size(), 19u);
    ASSERT_TRUE(driver.Click(driver.Id("开始时间")));
    press(35, false);
    press(90, true);
    press(90, true);
    press(13, false);
    EXPECT_EQ(std::string(state.trend_from_text), reset);
}

}  // namespace
