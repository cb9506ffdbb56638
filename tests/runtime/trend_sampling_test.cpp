/*
 * Drives trend sampling with a simulated clock and follows the samples into the live buffer, the
 * database, the CSV export and the chart. The fixture owns the state that SampleTrendCycle carries
 * from one frame to the next: the next due time, the segment and the live samples. Each Frame call
 * therefore depends on the frames before it, and a test moves time forward by passing a larger
 * millisecond value. The chart and time tests at the end use hand-made samples and strings and
 * need no fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "../history/history_test_support.h"
#include "history/trend_store.h"
#include "model/records/enumerations.h"
#include "runtime/trend_chart.h"
#include "runtime/trend_sampling.h"
#include "runtime/trend_time.h"

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kStartUtc = 1767225600000;  // 2026-01-01 00:00:00 UTC

class TrendSampling : public ::testing::Test {
protected:
    TrendSampling() {
        config.enabled = true;
        config.interval_ms = 100;
        config.tags = {1};
        HmiTag level;
        level.id = 1;
        level.name = "液位";
        level.value = 12.5;
        tags.push_back(level);
    }

    // A frame at `steady_ms` on the steady clock, the wall clock moving with it.
    bool Frame(std::int64_t steady_ms, hmi::TrendStore* store = nullptr) {
        // Settings are read from the fixture at the time of the call, so a test changes config,
        // tags or devices between frames and the next frame sees it. The steady clock is passed in
        // nanoseconds and the wall clock in milliseconds.
        const HmiTrendSources sources{config, tags, devices, vision_project, sample_times};
        return SampleTrendCycle(sources, steady_ms * kNsPerMs, kStartUtc + steady_ms, {next_due, segment, live}, store);
    }

    HmiTrendConfig config;
    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    std::string vision_project;
    std::unordered_map<int, std::int64_t> sample_times;
    // Steady time in nanoseconds. Zero makes the next frame due at once, which is also how a test
    // imitates a restart.
    std::int64_t next_due = 0;
    std::string segment;
    std::deque<hmi::TrendSample> live;
};

TEST_F(TrendSampling, CyclesFollowTheIntervalFromTheLastCycleWithoutCatchingUp) {
    std::vector<std::int64_t> cycles;
    // Frames come every 16 ms, so a cycle runs at the first frame at or after its due time. After
    // t=1 the next is due at 101 and runs at 113, the one after at 225, and the ninth at 897.
    for (std::int64_t t = 1; t <= 1000; t += 16)
        if (Frame(t)) cycles.push_back(t);
    ASSERT_GE(cycles.size(), 9u);
    for (std::size_t i = 1; i < cycles.size(); ++i) {
        EXPECT_GE(cycles[i] - cycles[i - 1], 100);
        // A cycle can be late by less than one frame. A larger gap would mean a skipped cycle, and
        // a gap under 100 a cycle run to catch up.
        EXPECT_LT(cycles[i] - cycles[i - 1], 100 + 16);
    }
    ASSERT_EQ(live.size(), cycles.size());
    EXPECT_EQ(live.front().name, "液位");
    EXPECT_TRUE(live.front().good);
    EXPECT_EQ(live.front().value, 12.5);
}

TEST_F(TrendSampling, InvalidSettingsSampleNothing) {
    config.interval_ms = 50;
    EXPECT_FALSE(Frame(1));
    config.interval_ms = 100;
    config.tags.clear();
    EXPECT_FALSE(Frame(1));
    // The count is what refuses here: an id without a tag record does not stop sampling, as the
    // quality test shows with id 9.
    for (int id = 1; id <= 17; ++id) config.tags.push_back(id);
    EXPECT_FALSE(Frame(1));
    config.tags = {1};
    config.enabled = false;
    EXPECT_FALSE(Frame(1));
    EXPECT_TRUE(live.empty());
}

TEST_F(TrendSampling, QualityOfDeletedTextStaleAndFreshTags) {
    HmiTag text;
    text.id = 2;
    text.value_type = kHmiValueString;
    tags.push_back(text);
    HmiTag plc;
    plc.id = 3;
    plc.source = kHmiSourceDevice;
    plc.device_id = 1;
    plc.value = 7;
    tags.push_back(plc);
    HmiDevice device;
    device.id = 1;
    device.poll_ms = 100;
    device.timeout_ms = 500;
    devices.push_back(device);
    // Samples are appended in this order, four to a cycle, so tag 3 is at index 2, then 6, then
    // 10.
    config.tags = {1, 2, 3, 9};

    sample_times[3] = 5000 * kNsPerMs - 1000 * kNsPerMs;
    ASSERT_TRUE(Frame(5000));
    ASSERT_EQ(live.size(), 4u);
    EXPECT_FALSE(live[1].good);
    EXPECT_EQ(live[1].value, 0);
    EXPECT_TRUE(live[2].good) << "1000 ms old is the shortest limit";
    EXPECT_EQ(live[3].name, "变量已删除");
    EXPECT_FALSE(live[3].good);
    EXPECT_EQ(live[3].binding, "");

    sample_times[3] = 6000 * kNsPerMs - 1001 * kNsPerMs;
    ASSERT_TRUE(Frame(6000));
    EXPECT_FALSE(live[6].good);
    EXPECT_EQ(live[6].value, 7) << "a stale value stays in the sample";

    // The limit grows with the poll time: the same device at 100 ms refused an age of 1001 ms, and
    // at 1000 ms it still accepts 3500 ms.
    devices[0].poll_ms = 1000;
    sample_times[3] = 7000 * kNsPerMs - 3500 * kNsPerMs;
    ASSERT_TRUE(Frame(7000));
    EXPECT_TRUE(live[10].good);
}

TEST_F(TrendSampling, LongIntervalsDoNotWrap) {
    config.interval_ms = 60000;
    HmiTag plc;
    plc.id = 2;
    plc.source = kHmiSourceDevice;
    plc.device_id = 1;
    tags.push_back(plc);
    HmiDevice device;
    device.id = 1;
    // Poll time and timeout each fit a 32-bit int, but their sum of 4000000000 does not, so the
    // age limit has to be computed in 64 bits. A wrapped limit could turn negative and make the
    // reading, 3000 s old, look stale.
    device.poll_ms = 2000000000;
    device.timeout_ms = 2000000000;
    devices.push_back(device);
    config.tags = {2};
    sample_times[2] = 0;
    ASSERT_TRUE(Frame(3000000));
    EXPECT_TRUE(live.back().good);
    // The interval alone is 60000000000 ns, which also needs 64 bits.
    EXPECT_EQ(next_due, (3000000 + 60000) * kNsPerMs);
}

TEST_F(TrendSampling, ARestartOpensANewSegmentAndTheLiveBufferKeepsTheNewest) {
    ASSERT_TRUE(Frame(1));
    const std::string first = live.back().binding;
    ASSERT_TRUE(Frame(200));
    EXPECT_EQ(live.back().binding, first);
    // Without this reset the frame at 250 would not be due, since the cycle at 200 set the next
    // one to 300.
    next_due = 0;
    ASSERT_TRUE(Frame(250));
    EXPECT_NE(live.back().binding, first);
    EXPECT_NE(live.back().binding.find(" segment="), std::string::npos);

    // A capped buffer never reaches the size in the condition, so the loop normally ends on the
    // time limit after 99990 frames. The size check only stops it early if the cap fails.
    for (std::int64_t t = 1000; live.size() < kTrendLiveSamples + 1 && t < 10000000; t += 100) Frame(t);
    EXPECT_EQ(live.size(), kTrendLiveSamples);
    EXPECT_GT(live.front().time_ms, kStartUtc + 1);
}

TEST_F(TrendSampling, RecordsIntoTheDatabaseAndTheChartBreaksAtMissingSamples) {
    HistoryScratch scratch;
    const auto store = hmi::TrendStore::Create(hmi::TrendStore::kDefaultRetainedRows);
    store->SetProjectPath(scratch / "line1.hmi");
    HmiTag speed;
    speed.id = 2;
    speed.name = "转速";
    tags.push_back(speed);
    config.tags = {1, 2};

    // Thirty cycles at 100 ms with the tag invalid for cycles 10..12 and no cycles at all for
    // two seconds after cycle 20.
    for (int cycle = 0; cycle < 30; ++cycle) {
        tags[0].value = cycle;
        tags[0].valid = cycle < 10 || cycle > 12;
        // Two tags are sampled in each of the thirty cycles, which gives the 60 rows expected
        // below. Invalid cycles are stored as well, marked as not good.
        ASSERT_TRUE(Frame(cycle * 100 + (cycle > 20 ? 2000 : 0), store.get()));
    }
    const hmi::TrendPage all = Await(store->Query({}));
    ASSERT_EQ(all.error, "");
    ASSERT_EQ(all.samples.size(), 60u);

    hmi::TrendQuery range;
    // Both ends are inclusive: 500 to 1400 ms covers cycles 5 to 14, ten samples with the three
    // invalid ones among them.
    range.from_ms = kStartUtc + 500;
    range.to_ms = kStartUtc + 1400;
    range.tag = 1;
    const hmi::TrendPage page = Await(store->Query(range));
    ASSERT_EQ(page.samples.size(), 10u);
    EXPECT_EQ(page.samples.front().value, 5);
    EXPECT_EQ(page.samples.back().value, 14);

    const std::filesystem::path csv = scratch / "趋势.csv";
    EXPECT_EQ(Await(store->Export(range, csv)), "已导出 10 条记录（时间倒序）");
    std::ifstream exported(csv);
    std::string line;
    int lines = 0;
    while (std::getline(exported, line)) ++lines;
    // One header line and ten records.
    EXPECT_EQ(lines, 11);

    // The result points into all.samples, so that page must outlive it.
    const std::vector<const hmi::TrendSample*> data = TrendChartData(all.samples, 1);
    ASSERT_EQ(data.size(), 30u);
    const HmiTrendChart chart = BuildTrendChart(data, 1, 1, config.interval_ms, {0, 0, 1000, 400});
    EXPECT_EQ(chart.points.size(), 27u);
    // 26 joins among 27 good points, less the break after the invalid run and the two-second gap.
    EXPECT_EQ(chart.lines.size(), 27u - 1 - 2);
    EXPECT_EQ(chart.vmin, 0);
    EXPECT_EQ(chart.vmax, 29);
    EXPECT_EQ(TrendLegend(data).at(1), "液位");
}

TEST(TrendChart, JoinsWithinThreeIntervalsAndCentresAFlatLine) {
    const auto sample = [](std::int64_t t, bool good = true) {
        hmi::TrendSample s;
        s.time_ms = t;
        s.tag = 1;
        s.value = 4;
        s.good = good;
        s.binding = "b";
        return s;
    };
    const HmiTrendPlotArea area{10, 20, 216, 248};
    // The samples are taken by value and stay alive until BuildTrendChart returns, which the
    // pointers from TrendChartData need.
    const auto chart_of = [&](std::vector<hmi::TrendSample> samples, float zoom, float position, int interval_ms) {
        return BuildTrendChart(TrendChartData(samples, 0), zoom, position, interval_ms, area);
    };
    HmiTrendChart chart = chart_of({sample(0), sample(250), sample(600)}, 1, 1, 100);
    EXPECT_EQ(chart.lines.size(), 1u) << "2.5 intervals join, 3.5 do not";
    EXPECT_EQ(chart.vmin, 3.5);
    EXPECT_EQ(chart.vmax, 4.5);
    // A flat value of 4 gets a range of 3.5 to 4.5 and so lies at half height. The plot is 200
    // high with its bottom at 20 + 248 - 24 = 244, which puts the line at 144.
    EXPECT_FLOAT_EQ(chart.points[0].y, 20 + 248 - 24 - 200 * 0.5f);
    EXPECT_FLOAT_EQ(chart.points[0].x, 18);
    EXPECT_FLOAT_EQ(chart.points[2].x, 18 + 200);

    // The outer samples are only two intervals apart, so it is the bad one between them that
    // breaks the line.
    chart = chart_of({sample(0), sample(100, false), sample(200)}, 1, 1, 100);
    EXPECT_TRUE(chart.lines.empty());

    // Zoom 2 shows half of the 1000 ms span. Position 1 puts that window at the newest end, 500 to
    // 1000, and position 0 at the oldest, 0 to 500.
    chart = chart_of({sample(0), sample(500), sample(1000)}, 2, 1, 1000);
    EXPECT_EQ(chart.t0, 500);
    EXPECT_EQ(chart.points.size(), 2u);
    chart = chart_of({sample(0), sample(500), sample(1000)}, 2, 0, 1000);
    EXPECT_EQ(chart.t1, 500);
}

TEST(TrendTime, ParsesOnlyWholeValidLocalTimes) {
    std::int64_t result = -7;
    EXPECT_TRUE(hmi::ParseLocalTime("2024-02-29 12:00:00", result));
    char text[32];
    ASSERT_EQ(hmi::FormatUtcMsAsLocal(text, sizeof text, result), 19u);
    EXPECT_STREQ(text, "2024-02-29 12:00:00");
    for (const char* bad : {"2023-02-29 12:00:00", "2024-1-01 00:00:00", "1969-12-31 23:59:59", "2024-02-01 24:00:00",
                            "2024-02-01T00:00:00", "2024-02-01 00:00:001"}) {
        // A refused text must leave the output as it was, so the marker value has to survive.
        std::int64_t untouched = -7;
        EXPECT_FALSE(hmi::ParseLocalTime(bad, untouched)) << bad;
        EXPECT_EQ(untouched, -7);
    }
}

}  // namespace
