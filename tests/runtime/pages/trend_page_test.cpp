#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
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

}  // namespace
