/*
 * Turns trend samples into screen geometry and answers layout and hover questions about them,
 * without drawing anything. BuildTrendChart picks the time window, then scales the value axis to
 * the good samples inside it, and only then maps points and lines, since the mapping needs both
 * ranges. The legend and nearest-sample helpers work on the same sample pointers but do not depend
 * on the chart.
 */
#include "runtime/trend_chart.h"

#include <algorithm>
#include <cmath>

HmiTrendChart BuildTrendChart(const std::vector<const hmi::TrendSample*>& data, float zoom, float position,
                              int interval_ms, const HmiTrendPlotArea& area) {
    HmiTrendChart chart;
    if (data.empty()) return chart;
    const auto [oldest, newest] = std::minmax_element(
        data.begin(), data.end(), [](const auto* a, const auto* b) { return a->time_ms < b->time_ms; });
    const std::int64_t tmin = (*oldest)->time_ms;
    const double span = static_cast<double>((*newest)->time_ms - tmin);
    // A span of 3,600,000 ms at zoom 4 shows 900,000 ms; position 1 then starts 2,700,000 ms after
    // the oldest sample and position 0 at the oldest. The minimum of 1 keeps w above zero, which
    // x_of divides by, when all times are equal.
    const double w = std::max(span, 1.0) / std::clamp(zoom, 1.0f, 20.0f);
    const double t0 = (span - w) * std::clamp(position, 0.0f, 1.0f) + static_cast<double>(tmin);
    const double t1 = t0 + w;
    chart.t0 = static_cast<std::int64_t>(t0);
    chart.t1 = static_cast<std::int64_t>(t1);
    const auto visible = [&](const hmi::TrendSample& s) {
        return s.good && static_cast<double>(s.time_ms) >= t0 && static_cast<double>(s.time_ms) <= t1;
    };

    bool any = false;
    for (const hmi::TrendSample* sample_pointer : data) {
        const hmi::TrendSample& sample = *sample_pointer;
        if (!visible(sample)) continue;
        chart.vmin = any ? std::min(chart.vmin, sample.value) : sample.value;
        chart.vmax = any ? std::max(chart.vmax, sample.value) : sample.value;
        any = true;
    }
    // A flat curve gets a range of 1 around its value, so it is drawn at mid height.
    if (any && chart.vmin == chart.vmax) {
        chart.vmin -= 0.5;
        chart.vmax += 0.5;
    }
    // Both ends are divided by the largest magnitude before subtracting, so vmax - vmin cannot
    // overflow for huge values. If the range still comes out as zero, y_of falls back to the
    // middle.
    const double s = std::max({1.0, std::fabs(chart.vmin), std::fabs(chart.vmax)});
    const double denominator = chart.vmax / s - chart.vmin / s;
    const auto x_of = [&](std::int64_t t) {
        return static_cast<float>(area.left + 8 + (static_cast<double>(t) - t0) / w * (area.width - 16));
    };
    const auto y_of = [&](double v) {
        const double f = denominator > 0 ? (v / s - chart.vmin / s) / denominator : 0.5;
        // The largest value lands 24 pixels below the top and the smallest 24 above the bottom.
        return static_cast<float>(area.top + area.height - 24 - (area.height - 48) * f);
    };

    // With an interval of 1000 ms, samples 3000 ms apart are joined and 3001 ms apart are not.
    const std::int64_t max_gap = 3 * static_cast<std::int64_t>(interval_ms);
    std::map<int, const hmi::TrendSample*> previous;
    for (const hmi::TrendSample* sample_pointer : data) {
        const hmi::TrendSample& sample = *sample_pointer;
        // A reference into the map, so the assignment at the end of the loop stores the
        // predecessor for this tag; a tag seen for the first time starts with null.
        const hmi::TrendSample*& before = previous[sample.tag];
        if (visible(sample)) {
            const HmiTrendChart::Point point{sample.tag, x_of(sample.time_ms), y_of(sample.value)};
            // The predecessor may lie left of the window; its line then begins outside the plot
            // and the drawing code has to clip it.
            if (before != nullptr && before->good && before->binding == sample.binding &&
                before->time_ms < sample.time_ms && sample.time_ms - before->time_ms <= max_gap)
                chart.lines.push_back({sample.tag, {sample.tag, x_of(before->time_ms), y_of(before->value)}, point});
            chart.points.push_back(point);
        }
        // Updated for invisible and bad samples too, so a bad one between two good ones breaks the
        // line.
        before = &sample;
    }
    return chart;
}

std::map<int, std::string> TrendLegend(const std::vector<const hmi::TrendSample*>& data) {
    std::map<int, std::string> legend;
    // Later entries overwrite earlier ones, so the newest name wins only while data runs oldest
    // first.
    for (const hmi::TrendSample* sample : data) legend[sample->tag] = sample->name;
    return legend;
}

std::vector<bool> TrendLegendRowStarts(const std::vector<float>& widths, float first_row_used, float width,
                                       float spacing) {
    std::vector<bool> starts;
    starts.reserve(widths.size());
    float used = first_row_used;
    for (const float name : widths) {
        // With 150 used, width 300 and spacing 10, a name of 100 fits (260), and the next one of
        // 100 would reach 370 and starts a row. A name wider than the whole width gets a row of
        // its own.
        const bool fits = used + spacing + name <= width;
        starts.push_back(!fits);
        used = fits ? used + spacing + name : name;
    }
    return starts;
}

// Empty data also gives 0, so the caller must rule that out before indexing.
std::size_t NearestTrendSample(const std::vector<const hmi::TrendSample*>& data, std::int64_t time_ms) {
    std::size_t nearest = 0;
    std::int64_t best = -1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::int64_t distance = std::llabs(data[i]->time_ms - time_ms);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}
