/*
 * Draws the alarm table widget: a child panel with a button for the alarm history and a
 * five-column table filled from AlarmTableRows. DrawAlarmTable derives colors and pixel sizes from
 * the widget and the scale, lets LayOutAlarmColumns settle the widths and then draws header and
 * rows cell by cell through CellText. The designer's preview uses the same path but takes no
 * input, never scrolls and adds the selection mark. ImGui's push and pop calls must stay balanced
 * on every path.
 */
#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "display/alarm_table_columns.h"
#include "display/alarm_table_rows.h"
#include "display/display_host.h"
#include "display/runtime_display.h"
#include "display/widget_colors.h"
#include "model/project/project_model.h"
#include "window/sized_text.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"

namespace hmi {
namespace {

constexpr int kAlarmFaceStyles = 20;
// Indexed by style. The zeros at 0 and 19 are not used as colors: ColorsFor computes the header of
// style 0 from the fill and returns early for 19.
constexpr std::uint32_t kHeaderColors[kAlarmFaceStyles] = {0,          0xff225e45, 0xff6b3535, 0xff6b4a21, 0xff275e6b,
                                                           0xff26394d, 0xff30343a, 0xff50585f, 0xffe4e8ec, 0xff66531e,
                                                           0xff48375b, 0xff2a526e, 0xff315a3f, 0xff5c3554, 0xff4d5260,
                                                           0xff25303a, 0xff35302b, 0xff454b51, 0xfff0f0f0, 0};
const ImVec4 kWarning(1.0f, 0.8f, 0.2f, 1.0f);

struct TableColors {
    std::uint32_t header = 0;
    std::uint32_t row = 0;
    std::uint32_t alternate = 0;
    std::uint32_t border = 0;
};

// Style 19 returns zeros, which have no alpha, so the panel's own fill shows behind header and
// rows. The other styles derive row and border colors from the widget's fill and foreground.
// Callers must pass a style within 0..19, because it indexes kHeaderColors.
TableColors ColorsFor(int style, std::uint32_t fill, std::uint32_t foreground) {
    if (style == 19) return {};
    TableColors colors;
    colors.header = style == 0 ? ShiftColor(fill, 0.12f) : kHeaderColors[style];
    const bool light = style == 8 || style == 18;
    colors.row = ShiftColor(fill, light ? 0.05f : 0.015f);
    // Shifted from the row color, not from the fill; styles 8 and 18 shift it the opposite way
    // from the rest.
    colors.alternate = ShiftColor(colors.row, light ? -0.04f : 0.025f);
    colors.border = ShiftColor(foreground, -0.25f);
    return colors;
}

constexpr const char* kHeaders[5] = {"报警时间", "地址", "内容", "次数", "状态"};
// Pixels at scale 1; DrawAlarmTable multiplies them by the current scale.
constexpr AlarmColumnWidths kDesignedWidths = {155.0f, 85.0f, 0.0f, 48.0f, 175.0f};
// What each column must show whole besides its header: a raise time, a short message, a count,
// the usual status; an address has no usual length.
constexpr const char* kReadableSamples[5] = {"0000-00-00 00:00:00", "", "电机过载报警", "99999", "报警中 · 未确认"};

// The minimum for each column is the wider of its header and its sample, each measured at its own
// font size. The address sample is empty, so the header alone sets that minimum.
AlarmColumnWidths ReadableWidths(float header_pixels, float item_pixels) {
    AlarmColumnWidths widths{};
    for (int i = 0; i < 5; ++i)
        widths[i] = std::max(MeasureSizedText(kHeaders[i], header_pixels).x,
                             MeasureSizedText(kReadableSamples[i], item_pixels).x);
    return widths;
}

// Drawing into the draw list does not move ImGui's cursor, so the Dummy of the same size reserves
// the space. It gives the row its height and is also the item that a following IsItemHovered
// tests.
void CellText(const std::string& text, float pixels, std::uint32_t color) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    DrawSizedText(list, at, text, pixels, color);
    ImGui::Dummy(MeasureSizedText(text, pixels));
}

}  // namespace

void DrawAlarmTable(const HmiProjectModel& model, DisplayHost& host, const HmiWidget& widget, float scale,
                    bool preview) {
    // Keeps the fixed names used below, such as "alarm_panel", apart when several alarm tables are
    // drawn.
    ImGui::PushID(widget.id);
    const std::uint32_t fill = WidgetFillColor(widget);
    // Keeps the index into kHeaderColors in range: 25 becomes 19 and -3 becomes 0.
    const int style = std::clamp(widget.alarm_face_style, 0, kAlarmFaceStyles - 1);
    const TableColors colors = ColorsFor(style, fill, widget.foreground);
    // The six colors and two style variables pushed from here on are popped by count at the end; a
    // push added here needs its count changed there.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Border, widget.foreground);
    ImGui::PushStyleColor(ImGuiCol_TableHeaderBg, colors.header);
    ImGui::PushStyleColor(ImGuiCol_TableBorderLight, colors.border);
    ImGui::PushStyleColor(ImGuiCol_TableRowBg, colors.row);
    ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, colors.alternate);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize,
                        widget.background_transparent ? 0.0f : scale * widget.border_width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 8.0f * scale));
    // Taken before BeginChild, after which the cursor position belongs to the child; the selection
    // mark needs the panel's outer corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImGuiWindowFlags child_flags = preview ? ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoScrollbar |
                                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav
                                                 : 0;
    ImGui::BeginChild("alarm_panel", ImVec2(scale * widget.width, scale * widget.height),
                      !widget.background_transparent, child_flags);
    // The button is drawn in the preview too, so the layout matches run time, but it opens nothing
    // there.
    if (ImGui::Button("记录 / 确认") && !preview) host.OpenAlarmHistory();
    ImGuiTableFlags table_flags =
        ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV;
    // Columns can be dragged only at run time; the preview keeps its table out of ImGui's saved
    // settings.
    if (!preview)
        table_flags |= ImGuiTableFlags_Resizable;
    else
        table_flags |= ImGuiTableFlags_NoSavedSettings;
    // The limits apply after scaling: size 14 at scale 0.25 would be 3.5 pixels and is drawn at 5.
    const float header_pixels = std::clamp(scale * widget.alarm_header_font_size, 5.0f, 200.0f);
    const float item_pixels = std::clamp(scale * widget.alarm_item_font_size, 5.0f, 200.0f);
    // Cell padding on both sides of every column and the four lines between them.
    const float available = ImGui::GetContentRegionAvail().x;
    // With a cell padding of 4 pixels this is 10 × 4 + 4 = 44 pixels, which are taken off before
    // the columns are laid out.
    const float spacing = 10.0f * ImGui::GetStyle().CellPadding.x + 4.0f;
    AlarmColumnWidths designed = kDesignedWidths;
    for (float& width : designed) width *= scale;
    const AlarmColumnWidths widths =
        LayOutAlarmColumns(available - spacing, designed, ReadableWidths(header_pixels, item_pixels));
    // Starts from the spacing so that the sum compares with the whole of `available`. The half
    // pixel of tolerance below keeps float rounding from switching scrolling on.
    float total = spacing;
    for (const float width : widths) total += width;
    // Too narrow for every column to stay readable, the table scrolls sideways at run time; the
    // designer's preview takes no input and shows the columns cut at the widget's edge.
    const bool scrolls = !preview && total > available + 0.5f;
    if (scrolls) table_flags |= ImGuiTableFlags_ScrollX;
    // Column widths take effect when a table is first made, so each width it is laid out for
    // (a designer zoom) is a table of its own.
    ImGui::PushID(static_cast<int>(available));
    // A stretch column in a horizontally scrolling table needs an explicit inner width, hence
    // `total`; 0 lets the table use the width it has. EndTable may be called only when BeginTable
    // returned true.
    if (ImGui::BeginTable("alarm_rows_quality", 5, table_flags, ImVec2(0.0f, 0.0f), scrolls ? total : 0.0f)) {
        for (int column = 0; column < 5; ++column) {
            // The message column stretches over what the fixed ones leave, so it also absorbs the
            // change when a user resizes another column.
            if (column == kAlarmMessageColumn)
                ImGui::TableSetupColumn(kHeaders[column], ImGuiTableColumnFlags_WidthStretch);
            else
                ImGui::TableSetupColumn(kHeaders[column], ImGuiTableColumnFlags_WidthFixed, widths[column]);
        }
        // The row flag brings the header background; the cells go through CellText so that they
        // take the widget's header size and color.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int column = 0; column < 5; ++column) {
            ImGui::TableSetColumnIndex(column);
            ImGui::PushID(column);
            CellText(ImGui::TableGetColumnName(column), header_pixels, widget.alarm_header_color);
            ImGui::PopID();
        }
        // The rows are built anew on each call, so a changed alarm state shows the next time the
        // table is drawn.
        for (const AlarmTableRow& row : AlarmTableRows(model, host, preview)) {
            ImGui::TableNextRow();
            ImGui::PushID(row.rule_id);
            ImGui::TableNextColumn();
            CellText(row.time, item_pixels, widget.alarm_item_color);
            ImGui::TableNextColumn();
            CellText(row.address, item_pixels, widget.alarm_item_color);
            ImGui::TableNextColumn();
            CellText(row.content, item_pixels, row.content_color);
            ImGui::TableNextColumn();
            CellText(row.count, item_pixels, widget.alarm_item_color);
            ImGui::TableNextColumn();
            const std::uint32_t status_color =
                row.status_warning ? ImGui::ColorConvertFloat4ToU32(ReadableColor(kWarning)) : widget.alarm_item_color;
            CellText(row.status, item_pixels, status_color);
            // Tests the last item, which is the Dummy of the status text, so this must directly
            // follow that CellText call.
            if (!preview && ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::TextUnformatted(
                    "数据失效不代表报警恢复；确认不复位PLC。请检查变量绑定、通信及比较源。位报警只接受整数，短脉冲须由P"
                    "LC锁存。");
                if (!row.source_status.empty()) ImGui::Text("数据源：%s", ShownForDrawing(row.source_status).c_str());
                ImGui::EndTooltip();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
    if (preview && host.WidgetSelected(widget.id)) {
        // Over the table, within the panel's clip, which lies within the canvas: never over the
        // windows that cover the canvas.
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ImRect panel = ImGui::GetCurrentWindow()->OuterRectClipped;
        list.PushClipRect(panel.Min, panel.Max, false);
        const ImVec2 end(at.x + scale * widget.width, at.y + scale * widget.height);
        // The alpha of 0x23 is 35 of 255, so the table stays readable under the tint.
        list.AddRectFilled(at, end, 0x23f0821eu);
        list.AddRect(at, end, 0xffffaf41u, 0.0f, 0, 2.0f);
        list.PopClipRect();
    }
    // ImGui requires EndChild whatever BeginChild returned, unlike EndTable above.
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(6);
    ImGui::PopID();
}

}  // namespace hmi
