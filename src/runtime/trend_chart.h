#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "history/trend_records.h"

// The plot rectangle in screen pixels.
struct HmiTrendPlotArea {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// What the trend page draws for one frame: points and the lines joining them, in data order.
struct HmiTrendChart {
    struct Point {
        int tag = 0;
        float x = 0;
        float y = 0;
    };
    struct Line {
        int tag = 0;
        Point from;
        Point to;
    };

    std::int64_t t0 = 0;  // visible window, UTC ms
    std::int64_t t1 = 0;
    double vmin = 0;
    double vmax = 1;
    std::vector<Point> points;
    std::vector<Line> lines;
};

// The samples of one tag (0 = every tag), order kept; pointers into `samples`, so a frame copies
// no sample.
template <typename Samples>
std::vector<const hmi::TrendSample*> TrendChartData(const Samples& samples, int tag) {
    std::vector<const hmi::TrendSample*> kept;
    kept.reserve(samples.size());
    for (const hmi::TrendSample& sample : samples)
        if (tag == 0 || sample.tag == tag) kept.push_back(&sample);
    return kept;
}

// The chart of `data` (oldest first, not empty) for a time zoom 1..20 and a position 0..1 within
// the span (1 = newest end). Two good samples of one tag are joined only when they are
// consecutive for that tag, share their binding and lie at most three intervals apart, so an
// invalid sample, a gap, a new segment or a changed binding breaks the line.
HmiTrendChart BuildTrendChart(const std::vector<const hmi::TrendSample*>& data, float zoom, float position,
                              int interval_ms, const HmiTrendPlotArea& area);

// The legend of `data`: tag id to the name of its newest sample, in ascending id.
std::map<int, std::string> TrendLegend(const std::vector<const hmi::TrendSample*>& data);

// The legend's rows below the chart, so that it stays within `width`: for each name (by its
// drawn width) whether it starts a new row. The first row begins `first_row_used` in.
std::vector<bool> TrendLegendRowStarts(const std::vector<float>& widths, float first_row_used, float width,
                                       float spacing);

// The index in `data` of the sample nearest to `time_ms`, the first one on a tie.
std::size_t NearestTrendSample(const std::vector<const hmi::TrendSample*>& data, std::int64_t time_ms);
