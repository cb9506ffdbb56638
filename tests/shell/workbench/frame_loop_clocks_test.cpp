#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "shell/workbench/auto_save_clock.h"
#include "shell/workbench/window_placement.h"
#include "window/frame_pacing.h"

using std::chrono::minutes;
using std::chrono::seconds;

namespace {

AutoSaveClock::Conditions SavedAndChanged() {
    AutoSaveClock::Conditions conditions;
    conditions.editor_mode = true;
    conditions.auto_save = true;
    conditions.changed = true;
    conditions.has_path = true;
    conditions.idle_minutes = 10;
    return conditions;
}

}  // namespace

TEST(AutoSave, AnEditedProjectIsSavedAfterTheIdleTimeAndRetriedOnlyAfterItAgain) {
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

// Nor once the unsaved-changes guard has let the project go for an open or a new project: changes
// the user chose to give up are never written to the file.
TEST(AutoSave, NothingIsSavedOutsideTheEditorWithoutPathChangeOrSwitchNorOnceTheProjectIsLetGo) {
    const auto start = AutoSaveClock::Clock::time_point() + minutes(100);
    for (int unmet = 0; unmet < 5; ++unmet) {
        AutoSaveClock::Conditions conditions = SavedAndChanged();
        if (unmet == 4)
            conditions.project_let_go = true;
        else
            (unmet == 0   ? conditions.editor_mode
             : unmet == 1 ? conditions.auto_save
             : unmet == 2 ? conditions.changed
                          : conditions.has_path) = false;
        AutoSaveClock clock;
        clock.Start(1, start);
        EXPECT_FALSE(clock.SaveDue(1, start + minutes(60), conditions)) << unmet;
    }
}

namespace {

// The workbench's loop on a simulated clock: it waits as told (no window event arrives), then
// builds a frame (which ticks too) when one is due, else ticks when the tick is due. With a trend
// interval, each tick samples when the sample is due and times the next from it, as the runtime's
// trend sampling does, and tells the loop when that is.
struct SimulatedLoop {
    FramePacing pacing;
    FramePacing::Clock::time_point now = FramePacing::Clock::time_point() + minutes(5);
    std::vector<FramePacing::Clock::time_point> frames;
    std::vector<FramePacing::Clock::time_point> ticks;
    FramePacing::Clock::duration trend_interval{};
    FramePacing::Clock::time_point trend_due{};
    std::vector<FramePacing::Clock::duration> trend_lateness;

    void Tick() {
        pacing.Ticked(now);
        ticks.push_back(now);
        if (trend_interval.count() == 0) return;
        if (now >= trend_due) {
            trend_lateness.push_back(trend_due == FramePacing::Clock::time_point() ? FramePacing::Clock::duration()
                                                                                   : now - trend_due);
            trend_due = now + trend_interval;
        }
        pacing.TickNeededAt(trend_due);
    }

    void RunFor(FramePacing::Clock::duration span) {
        const auto end = now + span;
        while (now < end) {
            const auto wait = pacing.NextWait(now);
            now += wait;
            if (pacing.FrameDue(now)) {
                pacing.FrameBuilt(false, now);
                frames.push_back(now);
                Tick();
            } else if (pacing.TickDue(now)) {
                Tick();
            } else {
                ASSERT_GT(wait.count(), 0) << "a pass that does nothing must have waited";
            }
        }
    }
    int FramesSince(FramePacing::Clock::time_point from) const {
        int count = 0;
        for (const auto frame : frames) count += frame >= from ? 1 : 0;
        return count;
    }
};

}  // namespace

TEST(FramePacing, TheTickKeepsItsRateWhileAQuietWindowBuildsFewFrames) {
    SimulatedLoop loop;
    loop.RunFor(seconds(10));
    ASSERT_GT(loop.ticks.size(), 400u);
    for (std::size_t i = 1; i < loop.ticks.size(); ++i)
        EXPECT_LE(loop.ticks[i] - loop.ticks[i - 1], FramePacing::kTickPeriod);
    // A few frames a second look whether anything changed.
    EXPECT_LE(loop.frames.size(), 41u);
    EXPECT_GE(loop.frames.size(), 39u);
}

TEST(FramePacing, ARequestOrInputGetsItsFrameAtOnce) {
    SimulatedLoop loop;
    loop.RunFor(seconds(2));
    const auto asked = loop.now;
    loop.pacing.RequestFrame();
    loop.RunFor(std::chrono::milliseconds(40));
    ASSERT_GE(loop.FramesSince(asked), 1);
    EXPECT_LE(loop.frames[loop.frames.size() - loop.FramesSince(asked)] - asked, FramePacing::kFramePeriod);
    EXPECT_LE(loop.FramesSince(asked), 2) << "one request, one frame";

    // Input keeps the full rate for a second, then the loop falls back to the quiet rate.
    loop.RunFor(seconds(2));
    const auto typed = loop.now;
    loop.pacing.NoteInput(typed);
    loop.pacing.RequestFrame();
    loop.RunFor(seconds(1));
    EXPECT_GE(loop.FramesSince(typed), 58);
    const auto quiet = loop.now + std::chrono::milliseconds(100);
    loop.RunFor(seconds(2));
    EXPECT_LE(loop.FramesSince(quiet), 9);

    loop.pacing.set_full_rate(true);
    const auto unpaced = loop.now;
    loop.RunFor(seconds(1));
    EXPECT_GE(loop.FramesSince(unpaced), 59);
}

// At the tick's own period a 100 ms trend would come up to 20 ms late each cycle, and each cycle
// is timed from the one before: about 91 samples in 10 s instead of 100.
TEST(FramePacing, ATrendSampleIsTakenWhenDueAndNotAtTheNextTick) {
    SimulatedLoop loop;
    loop.trend_interval = std::chrono::milliseconds(100);
    loop.RunFor(seconds(10));
    EXPECT_GE(loop.trend_lateness.size(), 100u);
    for (const auto lateness : loop.trend_lateness) EXPECT_EQ(lateness.count(), 0);
    for (std::size_t i = 1; i < loop.ticks.size(); ++i)
        EXPECT_LE(loop.ticks[i] - loop.ticks[i - 1], FramePacing::kTickPeriod) << "the tick keeps its rate";
}

TEST(WindowPlacement, APlacementOffEveryMonitorFallsBackTo80And60KeepingItsSize) {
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
