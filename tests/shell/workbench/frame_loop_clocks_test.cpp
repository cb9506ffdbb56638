#include <gtest/gtest.h>

#include <chrono>

#include "shell/workbench/auto_save_clock.h"
#include "shell/window/frame_pacing.h"
#include "shell/workbench/window_placement.h"

using std::chrono::minutes;
using std::chrono::seconds;

namespace {

AutoSaveClock::Conditions SavedAndChanged()
{
    AutoSaveClock::Conditions conditions;
    conditions.editor_mode = true;
    conditions.auto_save = true;
    conditions.changed = true;
    conditions.has_path = true;
    conditions.idle_minutes = 10;
    return conditions;
}

}  // namespace

TEST(AutoSave, AnEditedProjectIsSavedAfterTheIdleTimeAndRetriedOnlyAfterItAgain)
{
    const auto start = AutoSaveClock::Clock::time_point() + minutes(100);
    AutoSaveClock clock;
    clock.Start(7, start);
    EXPECT_FALSE(clock.SaveDue(8, start + minutes(1), SavedAndChanged()));  // the edit
    EXPECT_FALSE(clock.SaveDue(8, start + minutes(10), SavedAndChanged()));
    EXPECT_TRUE(clock.SaveDue(8, start + minutes(11), SavedAndChanged()));
    // The save failed (still changed): not in the next frame, only after the idle time again.
    EXPECT_FALSE(clock.SaveDue(8, start + minutes(11) + seconds(1), SavedAndChanged()));
    EXPECT_TRUE(clock.SaveDue(8, start + minutes(21), SavedAndChanged()));
    // Every new edit restarts the idle time.
    EXPECT_FALSE(clock.SaveDue(9, start + minutes(40), SavedAndChanged()));
    EXPECT_FALSE(clock.SaveDue(9, start + minutes(49), SavedAndChanged()));
    EXPECT_TRUE(clock.SaveDue(9, start + minutes(50), SavedAndChanged()));
}

TEST(AutoSave, NothingIsSavedOutsideTheEditorWithoutPathChangeOrSwitch)
{
    const auto start = AutoSaveClock::Clock::time_point() + minutes(100);
    for (int missing = 0; missing < 4; ++missing) {
        AutoSaveClock::Conditions conditions = SavedAndChanged();
        (missing == 0 ? conditions.editor_mode : missing == 1 ? conditions.auto_save
                                               : missing == 2 ? conditions.changed
                                                              : conditions.has_path) = false;
        AutoSaveClock clock;
        clock.Start(1, start);
        EXPECT_FALSE(clock.SaveDue(1, start + minutes(60), conditions)) << missing;
    }
}

TEST(FramePacing, AnIdleWindowWaitsAndInputOrALiveRunKeepsTheFullRate)
{
    const auto now = FramePacing::Clock::time_point() + minutes(5);
    FramePacing pacing;
    pacing.Record(true, false, now);
    EXPECT_EQ(pacing.NextWait(now + std::chrono::milliseconds(500)).count(), 0);
    EXPECT_EQ(pacing.NextWait(now + seconds(2)), FramePacing::kIdleWait);
    pacing.Record(false, true, now + seconds(3));
    EXPECT_EQ(pacing.NextWait(now + seconds(10)).count(), 0);
    pacing.Record(false, true, now + seconds(10));
    pacing.Record(false, false, now + seconds(10) + std::chrono::milliseconds(20));
    EXPECT_EQ(pacing.NextWait(now + seconds(10) + std::chrono::milliseconds(40)).count(), 0);
    EXPECT_EQ(pacing.NextWait(now + seconds(12)), FramePacing::kIdleWait);
}

TEST(WindowPlacement, APlacementOffEveryMonitorFallsBackTo80And60KeepingItsSize)
{
    const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    HmiWindowPlacement on_second{2000, 100, 900, 600, false};
    EXPECT_EQ(PlaceOnMonitors(on_second, monitors).x, 2000);
    HmiWindowPlacement gone{4000, 100, 900, 600, true};
    const HmiWindowPlacement moved = PlaceOnMonitors(gone, monitors);
    EXPECT_EQ(moved.x, 80);
    EXPECT_EQ(moved.y, 60);
    EXPECT_EQ(moved.width, 900);
    EXPECT_EQ(moved.height, 600);
    EXPECT_TRUE(moved.maximized);
    HmiWindowPlacement partly{-800, -500, 900, 600, false};
    EXPECT_EQ(PlaceOnMonitors(partly, monitors).x, -800);
    EXPECT_EQ(PlaceOnMonitors(partly, {}).x, 80);
}
