#include "editor/designer_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "display/face_cache.h"
#include "display/image_fit.h"
#include "display/vector_symbols.h"
#include "display/widget_colors.h"
#include "display/widget_faces.h"
#include "model/records/enumerations.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"
#include "window/text_buckets.h"
#include "window/theme_colors.h"

namespace {

constexpr ImU32 kAddressLabel = 0xffffcd6eu;
constexpr ImU32 kStartHalf = 0xff528e20u;
constexpr ImU32 kStopHalf = 0xff3035b7u;
constexpr ImU32 kPlayMark = 0xfff0ffebu;
constexpr ImU32 kStopMark = 0xffeeeeffu;

float FontPixels(const HmiWidget& widget, float zoom) { return std::clamp(zoom * widget.font_size, 5.0f, 200.0f); }

// The widget's own text, or its string-table entry copied into `storage`: most widgets have no
// entry and need no copy.
std::string_view ShownText(const hmi::DesignerHost& host, const HmiWidget& widget, std::string& storage) {
    if (widget.text_resource_id == 0) return widget.text;
    storage = host.WidgetText(widget);
    return storage;
}

// The size of the text of each widget drawn live, kept across frames: such a preview is painted
// anew in every frame, while its text rarely changes, so a frame measures only the ones that did.
// A bake of new glyphs into the size's atlas changes the advances, so it measures again. A preview
// kept in the face cache is painted only when it changes, so its text is measured then, not kept.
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

// A text of `size` at `pixels` placed by `text_align` (left and right with a margin), centred
// vertically, clipped to the box.
void PlaceMeasuredText(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                       ImVec2 size, float pixels, ImU32 color) {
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

void PlaceText(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text, ImU32 color,
               float zoom) {
    if (text.empty()) return;
    const float pixels = FontPixels(widget, zoom);
    PlaceMeasuredText(list, widget, min, max, text, MeasureSizedText(text, pixels), pixels, color);
}

// The same for a preview drawn live, its text's size kept.
void PlaceLiveText(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                   ImU32 color, float zoom) {
    static TextSizes sizes;
    const float pixels = FontPixels(widget, zoom);
    PlaceMeasuredText(list, widget, min, max, text, sizes.Of(widget.id, text, pixels), pixels, color);
}

void DrawBackground(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float zoom) {
    if (widget.background_transparent) return;
    const float rounding = std::max(zoom * widget.corner_radius, 0.0f);
    list.AddRectFilled(min, max, hmi::WidgetFillColor(widget), rounding);
    if (widget.border_width > 0.0f)
        list.AddRect(min, max, widget.foreground, rounding, 0, std::max(zoom * widget.border_width, 1.0f));
}

// What a button or value box shows before any value arrives: its text, fill and text colour.
struct PanelPreview {
    std::string_view text;
    std::uint32_t fill = 0;
    std::uint32_t text_color = 0;
};

// `storage` keeps a text the widget does not hold itself.
PanelPreview PanelPreviewOf(hmi::DesignerHost& host, const HmiWidget& widget, std::string& storage) {
    const bool numeric = widget.type != kHmiWidgetButton;
    if (!numeric || widget.state_display) {
        const std::string& state_text = widget.state_texts[0];
        PanelPreview panel;
        panel.text = widget.button_action < 4 && !state_text.empty() ? std::string_view(state_text)
                                                                     : ShownText(host, widget, storage);
        panel.fill = widget.state_backgrounds[0];
        if (widget.background_transparent) panel.fill &= 0x00ffffffu;
        panel.text_color = widget.state_foregrounds[0];
        return panel;
    }
    const HmiTag* tag = widget.tag_id != 0 ? host.FindTagToRead(widget.tag_id) : nullptr;
    if (tag != nullptr && tag->value_type == kHmiValueString) {
        storage = tag->text_value.empty() ? "文本" : tag->text_value;
    } else {
        storage = hmi::FixedText(0.0, std::clamp(widget.decimal_digits, 0, 9));
    }
    return {storage, hmi::WidgetFillColor(widget), widget.foreground};
}

void DrawPanelPreview(ImDrawList& list, const HmiWidget& widget, const PanelPreview& panel, ImVec2 min, ImVec2 max,
                      float zoom) {
    if (widget.type == kHmiWidgetButton) {
        hmi::DrawWidgetFace(list, widget, min, max, panel.text, panel.fill, panel.text_color, zoom);
        return;
    }
    hmi::DrawDataFace(list, widget, min, max, panel.text, panel.fill, panel.text_color, zoom);
    if (!widget.background_transparent) hmi::DrawInputMarker(list, widget, min, max, zoom);
}

void DrawVisionPreview(hmi::DesignerHost& host, ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max,
                       float zoom) {
    const HmiImage image = host.VisionImage(widget.vision_flow_id, widget.vision_node_id);
    if (image.texture == nullptr) {
        PlaceLiveText(list, widget, min, max, "视觉图像 · 等待数据", widget.foreground, zoom);
        return;
    }
    const hmi::ImageFit fit = hmi::FitImageRect(max.x - min.x, max.y - min.y, image.width, image.height, 0);
    list.AddImage(image.texture, ImVec2(min.x + fit.x, min.y + fit.y),
                  ImVec2(min.x + fit.x + fit.width, min.y + fit.y + fit.height));
}

// The start and stop halves, labelled with `start` and `stop` when the widget shows texts.
void DrawVisionPairPreview(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float zoom,
                           const std::string& start, const std::string& stop) {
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

// The preview of a widget whose colours are final. What a preview shows depends only on what its
// key holds, except for pictures, large alarm tables and camera images, which are drawn live.
class PreviewPainter {
public:
    PreviewPainter(hmi::DesignerHost& host, const HmiWidget& look, ImVec2 min, ImVec2 max, float zoom)
        : host_(host), w_(look), min_(min), max_(max), zoom_(zoom) {}

    bool Cached() const {
        switch (w_.type) {
        case kHmiWidgetAlarmBox: return SmallAlarmTable();
        case kHmiWidgetImage:
            return w_.vector_symbol >= 0 && w_.vector_symbol != hmi::kCustomPathSymbol && std::isfinite(min_.x) &&
                   std::isfinite(min_.y) && std::isfinite(max_.x) && std::isfinite(max_.y);
        case kHmiWidgetVisionDisplay: return false;
        default: return true;
        }
    }

    // Everything Paint reads besides the position, for a preview that is Cached().
    void AddKey(hmi::FaceKey& key) {
        key.Add(zoom_).Add(w_.width).Add(w_.height);
        hmi::AddFaceInputs(key, w_);
        switch (w_.type) {
        case kHmiWidgetLamp:
            key.Add(w_.state_texts[0]).Add(w_.text).Add(w_.state_backgrounds[0]).Add(w_.state_foregrounds[0]);
            break;
        case kHmiWidgetNumericDisplay:
        case kHmiWidgetNumericInput:
        case kHmiWidgetButton: {
            const PanelPreview& panel = Panel();
            key.Add(panel.text).Add(panel.fill).Add(panel.text_color);
            break;
        }
        case kHmiWidgetImage: {
            const hmi::VectorWidgetLook& look = SymbolLook();
            key.Add(w_.vector_symbol).Add(look.unknown);
            hmi::AddSymbolStyleInputs(key, look.style);
            if (look.unknown) key.Add(ImGui::ColorConvertFloat4ToU32(PrimaryTextColor()));
            break;
        }
        case kHmiWidgetVisionStartStop:
            ResolveVisionTexts();
            key.Add(w_.vision_run_display).Add(vision_start_).Add(vision_stop_);
            break;
        // A gauge shows its sample value, never the widget's text.
        case kHmiWidgetMeter:
        case kHmiWidgetProgressBar:
        case kHmiWidgetAlarmBox:
        case kHmiWidgetVisionStart:
        case kHmiWidgetVisionStop:
        case kHmiWidgetSystemTime: break;
        default: key.Add(ShownText(host_, w_, text_storage_)); break;
        }
        key.Add(w_.show_unit).Add(w_.unit).Add(w_.direct_address);
        if (w_.direct_address) key.Add(w_.read_area).Add(w_.read_address).AddPixelPhase(min_);
    }

    void Paint(ImDrawList& list) {
        PaintFace(list);
        if (w_.show_unit && !w_.unit.empty()) {
            const float pixels = FontPixels(w_, zoom_);
            const ImVec2 size = MeasureSizedText(w_.unit, pixels);
            DrawSizedText(list, ImVec2(max_.x + 5.0f * zoom_, max_.y - size.y), w_.unit, pixels, w_.foreground);
        }
        if (w_.direct_address) {
            char label[64];
            std::snprintf(label, sizeof label, "%s%d", w_.read_area.c_str(), w_.read_address);
            list.AddText(ImVec2(min_.x + 2.0f, min_.y + 2.0f), kAddressLabel, label);
        }
    }

private:
    // Too small on screen for its button row, the table would show nothing readable but costs a
    // child window and a table: its frame stands in.
    bool SmallAlarmTable() const {
        const float row = ImGui::GetFrameHeight();
        return max_.y - min_.y < 2.0f * row || max_.x - min_.x < 4.0f * row;
    }

    const PanelPreview& Panel() {
        if (!panel_) panel_ = PanelPreviewOf(host_, w_, text_storage_);
        return *panel_;
    }

    const hmi::VectorWidgetLook& SymbolLook() {
        if (!symbol_look_) symbol_look_ = hmi::LookOfVectorWidget(w_, 0.0, true, false, 0.0);
        return *symbol_look_;
    }

    void ResolveVisionTexts() {
        if (w_.vision_run_display == 0 || vision_resolved_) return;
        vision_start_ = host_.ResolveText(w_.vision_start_text_resource_id, w_.vision_start_text);
        vision_stop_ = host_.ResolveText(w_.vision_stop_text_resource_id, w_.vision_stop_text);
        vision_resolved_ = true;
    }

    void PaintFace(ImDrawList& list) {
        switch (w_.type) {
        case kHmiWidgetLamp: hmi::DrawLampFace(list, w_, min_, max_, 0, true, zoom_); break;
        case kHmiWidgetMeter:
        case kHmiWidgetProgressBar:
            hmi::DrawGaugeFace(list, w_, min_, max_, (w_.minimum + w_.maximum) / 2.0, true, zoom_);
            break;
        case kHmiWidgetNumericDisplay:
        case kHmiWidgetNumericInput:
        case kHmiWidgetButton: DrawPanelPreview(list, w_, Panel(), min_, max_, zoom_); break;
        case kHmiWidgetAlarmBox: {
            if (SmallAlarmTable()) {
                DrawBackground(list, w_, min_, max_, zoom_);
                break;
            }
            const ImVec2 cursor = ImGui::GetCursorScreenPos();
            ImGui::SetCursorScreenPos(min_);
            host_.DrawAlarmTable(w_, zoom_, true);
            ImGui::SetCursorScreenPos(cursor);
            break;
        }
        case kHmiWidgetImage:
            DrawBackground(list, w_, min_, max_, zoom_);
            if (w_.vector_symbol < 0) {
                host_.DrawImage(w_.image_path, w_.image_mode, min_, max_, true);
                break;
            }
            {
                const hmi::VectorWidgetLook& look = SymbolLook();
                hmi::DrawVectorSymbol(list, w_.vector_symbol, min_, max_, look.style);
                if (look.unknown) hmi::DrawUnknownStateMark(list, min_);
            }
            break;
        case kHmiWidgetVisionDisplay:
            DrawBackground(list, w_, min_, max_, zoom_);
            DrawVisionPreview(host_, list, w_, min_, max_, zoom_);
            break;
        case kHmiWidgetVisionStartStop:
            ResolveVisionTexts();
            DrawBackground(list, w_, min_, max_, zoom_);
            DrawVisionPairPreview(list, w_, min_, max_, zoom_, vision_start_, vision_stop_);
            break;
        case kHmiWidgetVisionStart:
        case kHmiWidgetVisionStop:
            DrawBackground(list, w_, min_, max_, zoom_);
            PlaceText(list, w_, min_, max_, w_.type == kHmiWidgetVisionStart ? "启动" : "停止", w_.foreground, zoom_);
            break;
        case kHmiWidgetSystemTime:
            DrawBackground(list, w_, min_, max_, zoom_);
            PlaceText(list, w_, min_, max_, "2026-09-25 12:34:56", w_.foreground, zoom_);
            break;
        case kHmiWidgetText:
            PlaceText(list, w_, min_, max_, ShownText(host_, w_, text_storage_), w_.foreground, zoom_);
            break;
        default:
            DrawBackground(list, w_, min_, max_, zoom_);
            PlaceText(list, w_, min_, max_, ShownText(host_, w_, text_storage_), w_.foreground, zoom_);
            break;
        }
    }

    hmi::DesignerHost& host_;
    const HmiWidget& w_;
    ImVec2 min_;
    ImVec2 max_;
    float zoom_;
    std::string text_storage_;
    std::optional<PanelPreview> panel_;
    std::optional<hmi::VectorWidgetLook> symbol_look_;
    bool vision_resolved_ = false;
    std::string vision_start_;
    std::string vision_stop_;
};

void DrawLook(hmi::DesignerHost& host, ImDrawList& list, const HmiWidget& look, ImVec2 min, ImVec2 max, float zoom) {
    PreviewPainter painter(host, look, min, max, zoom);
    if (!painter.Cached()) {
        painter.Paint(list);
        return;
    }
    painter.AddKey(host.DesignerFaces().StartKey());
    host.DesignerFaces().Draw(list, look.id, min, [&](ImDrawList& into) { painter.Paint(into); });
}

}  // namespace

namespace hmi {

void DrawDesignerPreview(const HmiProjectModel& model, DesignerHost& host, ImDrawList& list, const HmiWidget& widget,
                         ImVec2 min, ImVec2 max, float zoom, const ThemePalette& theme) {
    if (widget.vector_master_id != 0) {
        // The master's look, drawn from a copy: the widget keeps its own fields.
        HmiWidget look = model.CopyWidgetWithMaster(widget);
        hmi::WearThemeColors(look, theme);
        DrawLook(host, list, look, min, max, zoom);
        return;
    }
    if (!widget.follow_theme) {
        DrawLook(host, list, widget, min, max, zoom);
        return;
    }
    // The theme's colours are worn only while drawing and the record is whole again on return, so
    // the swap goes past the model's change tracking instead of marking every shown widget.
    HmiWidget& worn = const_cast<HmiWidget&>(widget);
    const hmi::WidgetColorSet own = hmi::ColorsOf(worn);
    hmi::WearThemeColors(worn, theme);
    DrawLook(host, list, worn, min, max, zoom);
    hmi::ApplyColors(worn, own);
}

}  // namespace hmi
