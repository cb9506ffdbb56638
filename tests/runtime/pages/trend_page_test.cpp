#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "runtime/trend_chart.h"
#include "support/gui_context_test.h"

namespace {

class TrendPage : public GuiContextTest {
protected:
    void SetUp() override
    {
        GuiContextTest::SetUp();
        // As the workbench's renderer does: a chart of 10000 points passes 65536 vertices.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
        hmi->show_trends = true;
    }

    // One frame of the page; the vertices the page's window drew.
    int Frame(bool editing, bool& modified)
    {
        ImGui::NewFrame();
        hmi->DrawTrends(editing, modified);
        ImGui::Render();
        const ImGuiWindow* window = ImGui::FindWindowByName("趋势记录");
        return window == nullptr || !window->Active ? -1 : window->DrawList->VtxBuffer.Size;
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(TrendPage, DrawsTenThousandLiveSamples)
{
    bool modified = false;
    const int empty = Frame(false, modified);
    ASSERT_GT(empty, 0);
    for (int i = 0; i < 10000; ++i) {
        hmi::TrendSample sample;
        sample.time_ms = 1767225600000 + i * 100;
        sample.tag = 1 + i % 2;
        sample.value = i % 50;
        sample.good = i % 1000 != 0;
        sample.name = sample.tag == 1 ? "液位" : "温度";
        sample.binding = "b";
        hmi->trend_live.push_back(sample);
    }
    hmi->trend.interval_ms = 200;
    const int full = Frame(false, modified);
    // Every good sample is a filled circle of several vertices.
    EXPECT_GT(full - empty, 9990 * 6);
    EXPECT_FALSE(modified);
}

TEST_F(TrendPage, TheEditorClampsTheIntervalAndMarksTheProject)
{
    bool modified = false;
    hmi->trend.interval_ms = 50;
    Frame(false, modified);
    EXPECT_EQ(hmi->trend.interval_ms, 100);
    hmi->trend.interval_ms = 100000;
    Frame(true, modified);
    EXPECT_EQ(hmi->trend.interval_ms, 60000);
    EXPECT_FALSE(modified) << "a clamp is not an edit";
    hmi->show_trends = false;
    EXPECT_EQ(Frame(true, modified), -1);
}

TEST_F(TrendPage, TheLegendOfSixteenTagsStaysWithinTheChartsWidth)
{
    for (int tag = 1; tag <= 16; ++tag) {
        for (int i = 0; i < 20; ++i) {
            hmi::TrendSample sample;
            sample.time_ms = 1767225600000 + i * 100;
            sample.tag = tag;
            sample.value = tag + i % 3;
            sample.good = true;
            sample.name = "二号反应釜出口温度 " + std::to_string(tag);
            sample.binding = "b";
            hmi->trend_live.push_back(sample);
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

TEST(TrendLegendRows, ANameThatWouldPassTheEdgeStartsARow)
{
    EXPECT_EQ(TrendLegendRowStarts({50, 50, 50}, 100, 400, 10), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(TrendLegendRowStarts({50, 50, 50}, 300, 400, 10), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(TrendLegendRowStarts({500, 50}, 0, 400, 10), (std::vector<bool>{true, true}))
        << "a name wider than the chart has its row to itself";
}

}  // namespace
