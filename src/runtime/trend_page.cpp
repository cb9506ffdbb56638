/*
 * Draws the trend window once per frame and handles its input on the spot. Settings edits go
 * straight into the project model, while history queries and exports run as futures that later
 * frames poll, so the window does not wait for them. Finished results are taken over before the
 * frame collects pointers to the live or queried samples. Those pointers feed the legend, the
 * chart geometry and the hover text, and space for the legend is planned before the plot is
 * placed.
 */
#include "runtime/trend_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "history/trend_store.h"
#include "model/logging/hmi_logger.h"
#include "runtime/future_ready.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/trend_chart.h"
#include "runtime/trend_time.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

constexpr std::int64_t kHourMs = 3600000;

template <typename T>
bool Running(const std::future<T>& future) {
    // A future that was not started, or whose result was already taken, is not valid and counts as
    // not running.
    return future.valid() && !FutureReady(future);
}

// The parameters are references to arrays, so sizeof gives the full 32 bytes; plain pointers would
// give the pointer's size. One clock reading serves both texts, which keeps them exactly an hour
// apart.
void SetLastHour(char (&from)[32], char (&to)[32]) {
    const std::int64_t now = hmi::NowUtcMs();
    hmi::FormatUtcMsAsLocal(from, sizeof from, now - kHourMs);
    hmi::FormatUtcMsAsLocal(to, sizeof to, now);
}

// The hue steps 47 degrees per id: ids 1 and 2 get 47 and 94. As 47 and 360 share no factor, hues
// repeat only for ids 360 apart. The wide multiplication avoids int overflow for large ids.
ImVec4 TagColour(int tag) {
    float r = 0, g = 0, b = 0;
    ImGui::ColorConvertHSVtoRGB(static_cast<float>((static_cast<long long>(tag) * 47) % 360) / 360.0f, 0.65f, 0.95f, r,
                                g, b);
    return ReadableColor(ImVec4(r, g, b, 1.0f));
}

// Gives null for an id that is no longer in the list, which the settings rows show as a deleted
// variable.
const HmiTag* FindTagById(const std::vector<HmiTag>& tags, int id) {
    for (const HmiTag& tag : tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

}  // namespace

void DrawTrends(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing, bool& modified) {
    HmiTrendConfig& trend = model.trend;
    const RecordList<HmiTag>& tags = model.tags;
    TrendStore* trend_store = host.TrendHistory().get();
    if (!state.show_trends) return;
    ImGui::SetNextWindowSize(ImVec2(1000, 720), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(1.0f);
    if (!ImGui::Begin("趋势记录", &state.show_trends)) {
        // ImGui requires End after Begin even when Begin returns false for a collapsed window, so
        // each early return below Begin needs its own End.
        ImGui::End();
        return;
    }
    WrappedText(
        "运行通信时按周期记录标签快照；不是高速采集或安全记录器。最多16个变量，实时显示最近10000点，"
        "历史保留最近20万点/主库128MB。无效数据不连线。修改需保存工程。");

    if (ImGui::CollapsingHeader("记录设置", ImGuiTreeNodeFlags_DefaultOpen)) {
        // Outside editing the settings stay readable but take no input.
        ImGui::BeginDisabled(!editing);
        bool changed = ImGui::Checkbox("启用记录", &trend.enabled);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(130);
        changed |= ImGui::InputInt("采样周期 ms", &trend.interval_ms, 0, 0);
        // Applied on each frame the section is open: 50 becomes 100 and 70000 becomes 60000.
        trend.interval_ms = std::clamp(trend.interval_ms, 100, 60000);
        const bool full = trend.tags.size() >= static_cast<std::size_t>(HmiTrendConfig::kMaxTags);
        if (ImGui::BeginCombo("添加变量", full ? "已达16个" : "选择数据源")) {
            // Walks the project's tags, not the list being extended, so push_back cannot
            // invalidate this loop. Tags already chosen are left out, which prevents duplicates.
            for (const HmiTag& tag : tags) {
                if (full) break;
                if (std::find(trend.tags.begin(), trend.tags.end(), tag.id) != trend.tags.end()) continue;
                if (LiteralSelectable({tag.name, tag.id}, false)) {
                    trend.tags.push_back(tag.id);
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }
        // The row is only remembered here and erased after the loop, so the indices used as ImGui
        // ids stay stable while the rows are drawn.
        int removed = -1;
        for (std::size_t i = 0; i < trend.tags.size(); ++i) {
            const HmiTag* tag = FindTagById(tags, trend.tags[i]);
            ImGui::PushID(static_cast<int>(i));
            ImGui::Text("%d · %s", trend.tags[i], tag ? ShownForDrawing(tag->name).c_str() : "变量已删除");
            ImGui::SameLine();
            if (ImGui::SmallButton("移除")) removed = static_cast<int>(i);
            ImGui::PopID();
        }
        if (removed >= 0) {
            trend.tags.erase(trend.tags.begin() + removed);
            changed = true;
        }
        ImGui::EndDisabled();
        if (changed) {
            modified = true;
            // SampleTrendCycle takes a due time of zero as a fresh start: it samples at once and
            // opens a new segment.
            state.trend_next_due = 0;
            HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Trend", "趋势配置已修改，需保存工程");
        }
    }

    // The store may be null here, and a store without a database path counts as having no place
    // for history. The page carries on in both cases, because live samples do not need it.
    if (!trend_store || trend_store->DatabasePath().empty()) {
        ImGui::TextColored(ReadableColor(ImVec4(1.0f, 0.6f, 0.2f, 1.0f)), "请先保存工程；当前没有历史存储位置");
    } else {
        const auto stats = trend_store->Stats();
        ImGui::Text("已保存 %llu · 未保存 %llu · 待处理 %zu", static_cast<unsigned long long>(stats.saved),
                    static_cast<unsigned long long>(stats.not_saved), static_cast<std::size_t>(stats.pending));
        if (!stats.last_error.empty())
            ImGui::TextColored(ReadableColor(ImVec4(1.0f, 0.3f, 0.3f, 1.0f)), "最近错误：%s", stats.last_error.c_str());
    }

    // Must run before the sample pointers are collected below, since replacing trend_rows would
    // leave them dangling. get() also makes the future invalid, so Running turns false and the
    // query button opens again.
    if (FutureReady(state.trend_query)) {
        hmi::TrendPage page = state.trend_query.get();
        state.trend_rows = std::move(page.samples);
        state.trend_has_more = page.has_more;
        state.trend_page_error = page.error;
        // Copied even when empty, so a query without an error clears an older message.
        state.trend_status = state.trend_page_error;
    }
    // The export's result is itself the status text to show.
    if (FutureReady(state.trend_export)) state.trend_status = state.trend_export.get();

    static const char* const kViews[] = {"实时", "历史"};
    ImGui::SetNextItemWidth(150);
    ImGui::Combo("查看", &state.trend_view, kViews, 2);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    // Id 0 means all tags, the same convention TrendChartData uses for its filter.
    const HmiTag* chart_tag = state.trend_chart_tag == 0 ? nullptr : FindTagById(tags, state.trend_chart_tag);
    if (LiteralBeginCombo("曲线变量", chart_tag ? chart_tag->name : "全部变量")) {
        if (ImGui::Selectable("全部变量")) state.trend_chart_tag = 0;
        for (const HmiTag& tag : tags)
            if (LiteralSelectable({tag.name, tag.id}, false)) state.trend_chart_tag = tag.id;
        ImGui::EndCombo();
    }
    // An empty start text refills both fields, so clearing the start also resets the end.
    if (state.trend_from_text[0] == '\0') SetLastHour(state.trend_from_text, state.trend_to_text);

    if (state.trend_view == 1) {
        ImGui::SetNextItemWidth(200);
        InputString("开始时间", state.trend_from_text);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(200);
        InputString("结束时间", state.trend_to_text);
        ImGui::SameLine();
        if (ImGui::Button("最近一小时")) SetLastHour(state.trend_from_text, state.trend_to_text);
        hmi::TrendQuery query;
        std::int64_t to = 0;
        // If parsing stops early, `to` may still be 0, but valid is then false and both buttons
        // that use the query are disabled.
        const bool valid = hmi::ParseLocalTime(state.trend_from_text, query.from_ms) &&
                           hmi::ParseLocalTime(state.trend_to_text, to) && to >= query.from_ms;
        // The text ends at whole seconds, so 999 ms are added to include samples from the rest of
        // the last one.
        query.to_ms = to + 999;
        query.tag = state.trend_chart_tag;
        query.limit = 10000;
        // One query at a time: assigning over a pending future would lose its result. The export
        // has its own future, so both can run side by side.
        ImGui::BeginDisabled(!valid || !trend_store || Running(state.trend_query));
        if (ImGui::Button("查询")) state.trend_query = trend_store->Query(query);
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(!valid || !trend_store || Running(state.trend_export));
        if (ImGui::Button("导出筛选记录")) {
            const std::filesystem::path target = host.ChooseTrendCsv();
            // An empty path means no target was chosen, and nothing starts.
            if (!target.empty()) state.trend_export = trend_store->Export(query, target);
        }
        ImGui::EndDisabled();
        if (!valid)
            ImGui::TextColored(ReadableColor(ImVec4(1.0f, 0.3f, 0.3f, 1.0f)),
                               "格式：YYYY-MM-DD HH:MM:SS，开始不晚于结束");
        if (state.trend_has_more)
            ImGui::TextColored(ReadableColor(ImVec4(1.0f, 0.7f, 0.2f, 1.0f)),
                               "画面只显示最新10000点，请缩小时间范围；导出包含范围内全部保留记录");
    }
    if (!state.trend_status.empty()) WrappedText(state.trend_status);

    // These pointers stay usable for the rest of the frame only because nothing below changes
    // trend_live or trend_rows.
    const std::vector<const hmi::TrendSample*> data = state.trend_view == 0
                                                          ? TrendChartData(state.trend_live, state.trend_chart_tag)
                                                          : TrendChartData(state.trend_rows, state.trend_chart_tag);

    ImGui::SetNextItemWidth(180);
    ImGui::SliderFloat("时间缩放", &state.trend_zoom, 1.0f, 20.0f, "%.1fx");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(160);
    ImGui::SliderFloat("位置", &state.trend_position, 0.0f, 1.0f, "%.2f");
    ImGui::SameLine();
    if (ImGui::Button("全图")) {
        state.trend_zoom = 1.0f;
        state.trend_position = 1.0f;
    }

    // The legend follows the range line and wraps within the chart's width; the chart leaves
    // room for its rows.
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float width = std::max(available.x, 200.0f);
    const std::map<int, std::string> legend = TrendLegend(data);
    std::vector<float> name_widths;
    for (const auto& [tag, name] : legend) name_widths.push_back(ImGui::CalcTextSize(name.c_str()).x);
    // The legend starts on the same line as the range text, which is drawn only after the plot. A
    // pattern with the same layout and the real sample count stands in for its width.
    const std::string range_pattern = "00-00 00:00:00 → 00-00 00:00:00 · " + std::to_string(data.size()) + " 点";
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const std::vector<bool> planned_rows =
        TrendLegendRowStarts(name_widths, ImGui::CalcTextSize(range_pattern.c_str()).x, width, spacing);
    const float legend_rows = static_cast<float>(std::count(planned_rows.begin(), planned_rows.end(), true));
    // With 500 pixels left, two further legend rows of 20 and 40 for the range line, the plot gets
    // 420. The minimums keep it usable in a small window, where the content may run past the
    // bottom.
    const ImVec2 size(width,
                      std::max(available.y - 40.0f - legend_rows * ImGui::GetTextLineHeightWithSpacing(), 180.0f));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Reserves the plot's space in the layout and supplies the hover state; the drawing below goes
    // over it through the draw list.
    ImGui::InvisibleButton("##trendplot", size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 corner(origin.x + size.x, origin.y + size.y);
    draw->AddRectFilled(origin, corner, ImGui::GetColorU32(ImGuiCol_FrameBg));
    // From here on data is not empty, which BuildTrendChart needs and which makes the index from
    // NearestTrendSample valid.
    if (data.empty()) {
        draw->AddText(ImVec2(origin.x + 16, origin.y + 16), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                      "暂无记录：配置变量，保存工程，再启动通信");
        ImGui::End();
        return;
    }

    const HmiTrendChart chart = BuildTrendChart(data, state.trend_zoom, state.trend_position, trend.interval_ms,
                                                {origin.x, origin.y, size.x, size.y});
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const float y = origin.y + size.y * static_cast<float>(quarter) / 4.0f;
        draw->AddLine(ImVec2(origin.x, y), ImVec2(corner.x, y), ImGui::GetColorU32(ImGuiCol_Border), 1.0f);
    }
    std::map<int, ImU32> colours;
    // Legend, points and lines come from the same data, so each tag drawn below has an entry here.
    for (const auto& [tag, name] : legend) colours[tag] = ImGui::ColorConvertFloat4ToU32(TagColour(tag));
    // Lines can start at a sample outside the zoomed window; the clip cuts them at the plot's
    // edge.
    draw->PushClipRect(origin, corner, true);
    for (const HmiTrendChart::Line& line : chart.lines)
        draw->AddLine(ImVec2(line.from.x, line.from.y), ImVec2(line.to.x, line.to.y), colours[line.tag], 1.5f);
    for (const HmiTrendChart::Point& point : chart.points)
        draw->AddCircleFilled(ImVec2(point.x, point.y), 2.0f, colours[point.tag]);
    draw->PopClipRect();
    char range[64];
    std::snprintf(range, sizeof range, "Y %.6g .. %.6g", chart.vmin, chart.vmax);
    draw->AddText(ImVec2(origin.x + 8, origin.y + 4), ImGui::GetColorU32(ImGuiCol_Text), range);

    if (hovered) {
        // Reverses the chart's horizontal mapping with its 8 pixel margins: in a plot 1016 wide,
        // the mouse 508 from the left gives 0.5, the middle of the window. Inside the margins the
        // clamp holds it at the window's ends.
        const float fraction =
            std::clamp((ImGui::GetIO().MousePos.x - origin.x - 8) / std::max(size.x - 16, 1.0f), 0.0f, 1.0f);
        const std::int64_t at =
            chart.t0 + static_cast<std::int64_t>(static_cast<double>(chart.t1 - chart.t0) * fraction);
        // Searches all the data, bad samples included, so hovering over a gap can report invalid
        // data.
        const hmi::TrendSample& nearest = *data[NearestTrendSample(data, at)];
        ImGui::BeginTooltip();
        ImGui::Text("%s · %s", hmi::FormatUtcMsShort(nearest.time_ms).c_str(), ShownForDrawing(nearest.name).c_str());
        if (nearest.good)
            ImGui::Text("%.10g", nearest.value);
        else
            ImGui::TextUnformatted("数据无效");
        ImGui::EndTooltip();
    }
    ImGui::Text("%s → %s · %zu 点", hmi::FormatUtcMsShort(chart.t0).c_str(), hmi::FormatUtcMsShort(chart.t1).c_str(),
                data.size());
    // Computed again with the real width of the range text just drawn; the earlier result only
    // served to reserve height.
    const std::vector<bool> row_starts = TrendLegendRowStarts(name_widths, ImGui::GetItemRectSize().x, width, spacing);
    // Lets the legend reach below the plot to the window's bottom edge, but not past the chart's
    // right side.
    const ImVec2 legend_corner(origin.x + width, ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    ImGui::PushClipRect(ImVec2(origin.x, origin.y), legend_corner, true);
    std::size_t index = 0;
    for (const auto& [tag, name] : legend) {
        // The map's order matches name_widths, so the index pairs each name with its flag. Without
        // SameLine, ImGui moves to the next row by itself.
        if (!row_starts[index++]) ImGui::SameLine(0.0f, spacing);
        TextColoredReadable(TagColour(tag), "%s", name.c_str());
    }
    ImGui::PopClipRect();
    ImGui::End();
}

}  // namespace hmi
