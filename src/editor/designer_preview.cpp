#include "editor/designer_preview.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/runtime_hmi.h"
#include "display/image_fit.h"
#include "display/vector_symbols.h"
#include "display/widget_colors.h"
#include "display/widget_faces.h"
#include "model/records/enumerations.h"
#include "shell/window/sized_text.h"
#include "shell/window/text_atlas.h"
#include "shell/window/text_buckets.h"

namespace {

constexpr ImU32 kAddressLabel = 0xffffcd6eu;
constexpr ImU32 kStartHalf = 0xff528e20u;
constexpr ImU32 kStopHalf = 0xff3035b7u;
constexpr ImU32 kPlayMark = 0xfff0ffebu;
constexpr ImU32 kStopMark = 0xffeeeeffu;

float FontPixels(const HmiWidget& widget, float zoom) { return std::clamp(zoom * widget.font_size, 5.0f, 200.0f); }

// The widget's own text, or its string-table entry copied into `storage`: most widgets have no
// entry and need no copy.
std::string_view ShownText(const RuntimeHmi& hmi, const HmiWidget& widget, std::string& storage) {
    if (widget.text_resource_id == 0) return widget.text;
    storage = hmi.WidgetText(widget);
    return storage;
}

// The size of each widget's last placed text, kept across frames: a page's texts rarely change,
// so a frame measures only the ones that did. A bake of new glyphs into the size's atlas changes
// the advances, so it measures again.
class TextSizes {
public:
    ImVec2 Of(int widget_id, std::string_view text, float pixels) {
        if (entries_.size() > kMaxEntries) entries_.clear();
        const TextAtlas* atlas = CurrentTextAtlas();
        const int bucket = TextBucketFor(pixels);
        const std::size_t glyphs = atlas != nullptr ? atlas->GlyphCount(bucket) : 0;
        Entry& entry = entries_[widget_id];
        if (entry.pixels != pixels || entry.glyphs != glyphs || entry.text != text) {
            entry.text.assign(text);
            entry.pixels = pixels;
            entry.glyphs = glyphs;
            entry.size = MeasureSizedText(text, pixels);
        }
        return entry.size;
    }

private:
    // Ids of deleted widgets stay until the table is this large; then it starts over.
    static constexpr std::size_t kMaxEntries = 40000;
    struct Entry {
        std::string text;
        float pixels = 0.0f;
        std::size_t glyphs = 0;
        ImVec2 size;
    };
    std::unordered_map<int, Entry> entries_;
};

// A text placed by `text_align` (left and right with a margin), centred vertically, clipped to
// the box.
void PlaceText(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text, ImU32 color,
               float zoom) {
    if (text.empty()) return;
    static TextSizes sizes;
    const float pixels = FontPixels(widget, zoom);
    const ImVec2 size = sizes.Of(widget.id, text, pixels);
    float x = (min.x + max.x - size.x) * 0.5f;
    if (widget.text_align == 0) x = min.x + 4.0f;
    if (widget.text_align == 2) x = max.x - size.x - 4.0f;
    const ImVec2 at(x, (min.y + max.y - size.y) * 0.5f);
    // A text inside its box needs no clip of its own; each clip change costs a draw command.
    const bool inside = at.x >= min.x && at.y >= min.y && at.x + size.x <= max.x && at.y + size.y <= max.y;
    if (!inside) list.PushClipRect(min, max, true);
    DrawSizedText(list, at, text, pixels, color);
    if (!inside) list.PopClipRect();
}

void DrawBackground(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float zoom) {
    if (widget.background_transparent) return;
    const float rounding = std::max(zoom * widget.corner_radius, 0.0f);
    list.AddRectFilled(min, max, hmi::WidgetFillColor(widget), rounding);
    if (widget.border_width > 0.0f)
        list.AddRect(min, max, widget.foreground, rounding, 0, std::max(zoom * widget.border_width, 1.0f));
}

// Buttons and value boxes: the runtime face with what it shows before any value arrives.
void DrawPanelPreview(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max,
                      float zoom) {
    const bool numeric = widget.type != kHmiWidgetButton;
    if (!numeric || widget.state_display) {
        const std::string& state_text = widget.state_texts[0];
        std::string storage;
        const std::string_view text =
            widget.button_action < 4 && !state_text.empty() ? std::string_view(state_text) : ShownText(hmi, widget, storage);
        std::uint32_t fill = widget.state_backgrounds[0];
        if (widget.background_transparent) fill &= 0x00ffffffu;
        if (numeric) {
            hmi::DrawDataFace(list, widget, min, max, text, fill, widget.state_foregrounds[0], zoom);
        } else {
            hmi::DrawWidgetFace(list, widget, min, max, text, fill, widget.state_foregrounds[0], zoom);
        }
    } else {
        std::string text;
        const HmiTag* tag = widget.tag_id != 0 ? hmi.FindTagToRead(widget.tag_id) : nullptr;
        if (tag != nullptr && tag->value_type == kHmiValueString) {
            text = tag->text_value.empty() ? "文本" : tag->text_value;
        } else {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.*f", std::clamp(widget.decimal_digits, 0, 9), 0.0);
            text = digits;
        }
        hmi::DrawDataFace(list, widget, min, max, text, hmi::WidgetFillColor(widget), widget.foreground, zoom);
    }
    if (numeric && !widget.background_transparent) hmi::DrawInputMarker(list, widget, min, max, zoom);
}

void DrawVisionPreview(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max,
                       float zoom) {
    const HmiImage image = hmi.vision_image ? hmi.vision_image(widget.vision_flow_id, widget.vision_node_id) : HmiImage{};
    if (image.texture == nullptr) {
        PlaceText(list, widget, min, max, "视觉图像 · 等待数据", widget.foreground, zoom);
        return;
    }
    const hmi::ImageFit fit = hmi::FitImageRect(max.x - min.x, max.y - min.y, image.width, image.height, 0);
    list.AddImage(image.texture, ImVec2(min.x + fit.x, min.y + fit.y),
                  ImVec2(min.x + fit.x + fit.width, min.y + fit.y + fit.height));
}

void DrawVisionPairPreview(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max,
                           float zoom) {
    const float gap = 6.0f * zoom;
    const float half = std::max((max.x - min.x - gap) / 2.0f, 20.0f);
    const ImVec2 start_max(min.x + half, max.y);
    const ImVec2 stop_min(start_max.x + gap, min.y);
    const ImVec2 stop_max(stop_min.x + half, max.y);
    list.AddRectFilled(min, start_max, kStartHalf, 4.0f * zoom);
    list.AddRectFilled(stop_min, stop_max, kStopHalf, 4.0f * zoom);
    const float mid = (min.y + max.y) * 0.5f;
    if (widget.vision_run_display != 0) {
        const float pixels = FontPixels(widget, zoom);
        const std::string start = hmi.ResolveText(widget.vision_start_text_resource_id, widget.vision_start_text);
        const std::string stop = hmi.ResolveText(widget.vision_stop_text_resource_id, widget.vision_stop_text);
        const ImVec2 start_size = MeasureSizedText(start, pixels);
        const ImVec2 stop_size = MeasureSizedText(stop, pixels);
        const float top = mid - std::max(start_size.y, stop_size.y) * 0.5f;
        list.PushClipRect(min, stop_max, true);
        DrawSizedText(list, ImVec2(min.x + (half - start_size.x) * 0.5f, top), start, pixels, 0xffffffffu);
        DrawSizedText(list, ImVec2(stop_min.x + (half - stop_size.x) * 0.5f, top), stop, pixels, 0xffffffffu);
        list.PopClipRect();
    }
    if (widget.vision_run_display != 1) {
        const float a = std::min(0.18f * (max.y - min.y), 8.0f * zoom);
        const float left = min.x + 6.0f * zoom;
        list.AddTriangleFilled(ImVec2(left + 1.5f * a, mid), ImVec2(left, mid + a), ImVec2(left, mid - a), kPlayMark);
        const float stop_left = stop_min.x + 6.0f * zoom;
        list.AddRectFilled(ImVec2(stop_left, mid - a), ImVec2(stop_left + 2.0f * a, mid + a), kStopMark, 2.0f);
    }
}

// The preview of a widget whose colours are final.
void DrawLook(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float zoom) {
    std::string text_storage;
    switch (widget.type) {
    case kHmiWidgetLamp: hmi::DrawLampFace(list, widget, min, max, 0, true, zoom); break;
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar:
        hmi::DrawGaugeFace(list, widget, min, max, (widget.minimum + widget.maximum) / 2.0, true, zoom);
        break;
    case kHmiWidgetNumericDisplay:
    case kHmiWidgetNumericInput:
    case kHmiWidgetButton: DrawPanelPreview(hmi, list, widget, min, max, zoom); break;
    case kHmiWidgetAlarmBox: {
        // Too small on screen for its button row, the table would show nothing readable but costs
        // a child window and a table: its frame stands in.
        const float row = ImGui::GetFrameHeight();
        if (max.y - min.y < 2.0f * row || max.x - min.x < 4.0f * row) {
            DrawBackground(list, widget, min, max, zoom);
            break;
        }
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(min);
        hmi.DrawAlarmTable(widget, zoom, true);
        ImGui::SetCursorScreenPos(cursor);
        break;
    }
    case kHmiWidgetImage:
        DrawBackground(list, widget, min, max, zoom);
        if (widget.vector_symbol >= 0) {
            hmi::DrawAnimatedVectorWidget(list, widget, min, max, 0.0, true, false, 0.0);
        } else {
            hmi.DrawImage(widget.image_path, widget.image_mode, min, max, true);
        }
        break;
    case kHmiWidgetVisionDisplay:
        DrawBackground(list, widget, min, max, zoom);
        DrawVisionPreview(hmi, list, widget, min, max, zoom);
        break;
    case kHmiWidgetVisionStartStop:
        DrawBackground(list, widget, min, max, zoom);
        DrawVisionPairPreview(hmi, list, widget, min, max, zoom);
        break;
    case kHmiWidgetVisionStart:
    case kHmiWidgetVisionStop:
        DrawBackground(list, widget, min, max, zoom);
        PlaceText(list, widget, min, max, widget.type == kHmiWidgetVisionStart ? "启动" : "停止", widget.foreground,
                  zoom);
        break;
    case kHmiWidgetSystemTime:
        DrawBackground(list, widget, min, max, zoom);
        PlaceText(list, widget, min, max, "2026-09-25 12:34:56", widget.foreground, zoom);
        break;
    case kHmiWidgetText:
        PlaceText(list, widget, min, max, ShownText(hmi, widget, text_storage), widget.foreground, zoom);
        break;
    default:
        DrawBackground(list, widget, min, max, zoom);
        PlaceText(list, widget, min, max, ShownText(hmi, widget, text_storage), widget.foreground, zoom);
        break;
    }
    if (widget.show_unit && !widget.unit.empty()) {
        const float pixels = FontPixels(widget, zoom);
        const ImVec2 size = MeasureSizedText(widget.unit, pixels);
        DrawSizedText(list, ImVec2(max.x + 5.0f * zoom, max.y - size.y), widget.unit, pixels, widget.foreground);
    }
    if (widget.direct_address) {
        char label[64];
        std::snprintf(label, sizeof label, "%s%d", widget.read_area.c_str(), widget.read_address);
        list.AddText(ImVec2(min.x + 2.0f, min.y + 2.0f), kAddressLabel, label);
    }
}

}  // namespace

void DrawDesignerPreview(RuntimeHmi& hmi, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max,
                         float zoom, const hmi::ThemePalette& theme) {
    if (widget.vector_master_id != 0) {
        // The master's look, drawn from a copy: the widget keeps its own fields.
        HmiWidget look = hmi.CopyWidgetWithMaster(widget);
        hmi::WearThemeColors(look, theme);
        DrawLook(hmi, list, look, min, max, zoom);
        return;
    }
    if (!widget.follow_theme) {
        DrawLook(hmi, list, widget, min, max, zoom);
        return;
    }
    // The theme's colours are worn only while drawing and the record is whole again on return, so
    // the swap goes past the model's change tracking instead of marking every shown widget.
    HmiWidget& worn = const_cast<HmiWidget&>(widget);
    const hmi::WidgetColorSet own = hmi::ColorsOf(worn);
    hmi::WearThemeColors(worn, theme);
    DrawLook(hmi, list, worn, min, max, zoom);
    hmi::ApplyColors(worn, own);
}
