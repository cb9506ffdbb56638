/*
 * Checks, by plain calls with no window or shared state, how the workspace is divided and how log
 * lines are toned. A preset number becomes fractions, and those cut a rectangle into palette,
 * designer, properties and log. The area left under the command bar and the tone of a log line are
 * checked on their own.
 */
#include <gtest/gtest.h>

#include "shell/workbench/runtime_log_window.h"
#include "shell/workbench/workspace_regions.h"

namespace {

struct PresetCase {
    int preset;
    LayoutFractions fractions;
};

}  // namespace

TEST(WorkspaceRegions, PresetsGiveTheirFractionsAndAnyOtherValueIsStandard) {
    // 3 expects the same fractions as 0, so this table cannot tell it from the fallback that -1
    // and 9 take.
    const PresetCase cases[] = {
        {0, {0.18f, 0.28f, 0.20f}}, {1, {0.22f, 0.35f, 0.22f}},  {2, {0.14f, 0.22f, 0.16f}},
        {3, {0.18f, 0.28f, 0.20f}}, {-1, {0.18f, 0.28f, 0.20f}}, {9, {0.18f, 0.28f, 0.20f}},
    };
    for (const PresetCase& item : cases) {
        const LayoutFractions fractions = PresetFractions(item.preset);
        EXPECT_FLOAT_EQ(fractions.left, item.fractions.left) << item.preset;
        EXPECT_FLOAT_EQ(fractions.right, item.fractions.right) << item.preset;
        EXPECT_FLOAT_EQ(fractions.bottom, item.fractions.bottom) << item.preset;
    }
}

TEST(WorkspaceRegions, LeftFromTheWholeRightFromTheRestBottomFromTheCentreColumn) {
    const WorkspaceRegions regions = CutWorkspaceRegions({10.0f, 52.0f, 1000.0f, 600.0f}, PresetFractions(1), true);
    // Left: 22 % of 1000; right: 35 % of the remaining 780; bottom: 22 % of the height.
    EXPECT_FLOAT_EQ(regions.palette.x, 10.0f);
    EXPECT_FLOAT_EQ(regions.palette.width, 220.0f);
    EXPECT_FLOAT_EQ(regions.palette.height, 600.0f);
    EXPECT_FLOAT_EQ(regions.properties.width, 273.0f);
    // The right edge is 1010, so properties start at 737, exactly where the designer ends (230 +
    // 507).
    EXPECT_FLOAT_EQ(regions.properties.x, 10.0f + 1000.0f - 273.0f);
    EXPECT_FLOAT_EQ(regions.designer.x, 230.0f);
    EXPECT_FLOAT_EQ(regions.designer.width, 507.0f);
    EXPECT_FLOAT_EQ(regions.designer.height, 600.0f - 132.0f);
    EXPECT_FLOAT_EQ(regions.log.x, regions.designer.x);
    EXPECT_FLOAT_EQ(regions.log.width, regions.designer.width);
    EXPECT_FLOAT_EQ(regions.log.y, 52.0f + 468.0f);
    EXPECT_FLOAT_EQ(regions.log.height, 132.0f);
}

TEST(WorkspaceRegions, WithoutTheWorkbenchThereIsNoBottomRegion) {
    // With true, the bottom fraction 0.20 would take 100 of the 500.
    const WorkspaceRegions regions = CutWorkspaceRegions({0, 0, 800, 500}, PresetFractions(0), false);
    EXPECT_FLOAT_EQ(regions.designer.height, 500.0f);
    EXPECT_FLOAT_EQ(regions.log.width, 0.0f);
    EXPECT_FLOAT_EQ(regions.log.height, 0.0f);
}

TEST(WorkspaceRegions, TheCommandBarIsLeftFreeAndTheHeightNeverDropsBelow80) {
    const WorkspaceRect area = WorkspaceArea(0, 20, 1200, 780, 52);
    EXPECT_FLOAT_EQ(area.y, 72.0f);
    EXPECT_FLOAT_EQ(area.height, 728.0f);
    // 100 - 52 leaves 48, which is raised to 80.
    EXPECT_FLOAT_EQ(WorkspaceArea(0, 20, 1200, 100, 52).height, 80.0f);
    EXPECT_FLOAT_EQ(WorkspaceArea(0, 0, 1200, 40, 0).height, 80.0f);
}

TEST(RuntimeLog, ErrorLinesAreRedAndWarningLinesOrange) {
    EXPECT_EQ(ToneOfLogLine("2026-01-01 00:00:00.000 [ERROR] [HMI] x"), LogLineTone::error);
    EXPECT_EQ(ToneOfLogLine("2026-01-01 00:00:00.000 [WARN] [HMI] x"), LogLineTone::warning);
    // Without a timestamp the level stands first, so it cannot be read at a fixed column.
    EXPECT_EQ(ToneOfLogLine("[WARN] [Logger] background_queue_dropped=3"), LogLineTone::warning);
    // An error tag wins even after a warning tag.
    EXPECT_EQ(ToneOfLogLine("[WARN] message quoting [ERROR]"), LogLineTone::error);
    // The bare word without its bracketed tag does not count.
    EXPECT_EQ(ToneOfLogLine("2026-01-01 00:00:00.000 [INFO] [HMI] warning text"), LogLineTone::plain);
}
