/*
 * Draws one page widget per call and turns the operator's clicks on it into requests to the host.
 * DrawPageWidget sets up role, colours, style and disabled state, lets a short-lived WidgetPainter
 * draw by widget type, then undoes each of these. Most painters first add a library item to catch
 * the pointer, then paint a face through the face cache under a key of its inputs. Open entries
 * and momentary presses outlive the painter in DisplayState, where frames that still show or hold
 * them confirm them; an unconfirmed press is answered with a release write.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "display/clock_text.h"
#include "display/display_host.h"
#include "display/display_state.h"
#include "display/face_cache.h"
#include "display/image_fit.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"
#include "display/toggle_check_box.h"
#include "display/undrawn_widgets.h"
#include "display/vector_symbols.h"
#include "display/widget_colors.h"
#include "display/widget_faces.h"
#include "display/widget_state.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "platform/monotonic_clock.h"
#include "runtime/widget_action_outcome.h"
#include "window/literal_label.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/text_decoding.h"

namespace hmi {
namespace {

constexpr const char* kReceivedOnly = "状态仅表示本机已接收，不代表设备物理反馈。";
// Why a release was written while the operator had not let go over the widget.
constexpr const char* kHoldInterrupted = "按住已中断";

// Ids of the library items showing texts the designer chooses.
enum LabelKey { kVisionRunKey = 1, kVisionStartKey, kVisionStopKey, kToggleKey };

std::int64_t NowMs() { return static_cast<std::int64_t>(platform::MonotonicMilliseconds()); }

// At least 2 and at most the number of slots, so the count can serve as a divisor when stepping to
// the next state and its last index fits the state arrays.
int StateCount(const HmiWidget& widget) { return std::clamp(widget.state_count, 2, kHmiStateSlots); }

// The state a lamp, button or switch shows for the value.
int StateIndex(const HmiWidget& widget, double value) {
    // Mode 0 is plain on/off: 0.2 or -5 both give 1. In the other modes the value is rounded and
    // held in range, so with four states 2.6 gives 3, 9 gives 3 and -1 gives 0. The finite test
    // comes before the cast, since converting NaN to int is undefined.
    if (widget.state_mode == 0) return value != 0.0 ? 1 : 0;
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, static_cast<double>(StateCount(widget) - 1)));
}

int WriteTagOf(const HmiWidget& widget) { return widget.same_rw ? widget.tag_id : widget.write_tag_id; }

// The host's answer to the write is the fourth argument, so the write has happened before
// ReportWidgetWrite starts and the report tells its real outcome.
void WriteFromWidget(DisplayHost& host, HmiWidget& widget, int target, double value, bool momentary) {
    ReportWidgetWrite(host, widget, target, host.WriteTagValue(target, value, momentary), value, momentary);
}

// A switch or toggle button whose state is unknown has no next state to write.
void RefuseUnknownToggle(DisplayHost& host, HmiWidget& widget) {
    host.ShowWidgetFeedback(widget, kUnknownStateToggleRefused, true);
}

// Clears the top byte, which holds alpha in the library's default colour packing: 0xFF528E20
// becomes 0x00528E20.
std::uint32_t Transparent(std::uint32_t color) { return color & 0x00FFFFFFu; }

ImVec4 Rgba(std::uint32_t color) { return ImGui::ColorConvertU32ToFloat4(color); }

// Colours of W's own controls: the fill preset or background (a negative style is the widget's
// own background), without alpha when transparent.
void PushControlStyle(const HmiWidget& widget) {
    std::uint32_t fill = widget.style <= 0 ? widget.background : WidgetFillColor(widget);
    if (widget.background_transparent) fill = Transparent(fill);
    ImVec4 base = Rgba(fill);
    // Hover adds 0.12 to each channel, stopping at 1, and pressing multiplies by 0.78. Both keep
    // the base alpha, so a transparent control does not turn visible under the pointer.
    ImVec4 hovered(std::min(base.x + 0.12f, 1.0f), std::min(base.y + 0.12f, 1.0f), std::min(base.z + 0.12f, 1.0f),
                   base.w);
    ImVec4 active(base.x * 0.78f, base.y * 0.78f, base.z * 0.78f, base.w);
    // Five colours and three style variables are pushed from here on. PopControlStyle pops those
    // exact counts, so a push added here needs its counterpart there, or the style leaks into the
    // widgets drawn next.
    ImGui::PushStyleColor(ImGuiCol_Text, Rgba(widget.foreground));
    ImGui::PushStyleColor(ImGuiCol_Button, base);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, base);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, widget.corner_radius);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, widget.border_width);
    const float align = widget.text_align == 0 ? 0.05f : widget.text_align == 2 ? 0.95f : 0.5f;
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(align, 0.5f));
}

// False for the types whose faces take their colours directly from the widget. A type not listed
// gets the style, which suits the fallback group in WidgetPainter::Draw.
bool UsesControlStyle(int type) {
    switch (type) {
    case kHmiWidgetText:
    case kHmiWidgetNumericDisplay:
    case kHmiWidgetLamp:
    case kHmiWidgetButton:
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar:
    case kHmiWidgetImage:
    case kHmiWidgetSystemTime: return false;
    default: return true;
    }
}

void PopControlStyle() {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);
}

void FeedbackTooltip(const HmiWidget& widget) {
    // The hover test concerns the last item added, so call this after the widget's own item and
    // before adding another. An expired text is merely not shown; nothing is cleared here.
    if (widget.feedback_text.empty() || NowMs() > widget.feedback_until_ms || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(ShownForDrawing(widget.feedback_text).c_str());
    // Under a refusal, a failure or an unknown outcome the note would tell what is not so.
    if (widget.feedback_accepted) ImGui::TextUnformatted(kReceivedOnly);
    ImGui::EndTooltip();
}

void InterlockTooltip(DisplayHost& host, const HmiWidget& widget, ImVec2 min, ImVec2 max) {
    // Tests the widget's rectangle instead of the last item, because a disabled item does not
    // report hovering by default. The window test keeps the tooltip away when another window lies
    // over the page.
    if (!ImGui::IsMouseHoveringRect(min, max, false) ||
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted("当前控件被运行操作联锁禁用");
    // Unbound, valid and invalid are told apart so that the operator can see whether the condition
    // is missing, has a value that blocks, or has no usable data. The value is printed only when
    // the tag is valid.
    const HmiTag* tag = host.FindTagToRead(widget.interaction_condition_tag_id);
    if (tag == nullptr)
        ImGui::TextUnformatted("条件变量未绑定或已删除");
    else if (tag->valid)
        ImGui::Text("条件变量：%s = %.8g", ShownForDrawing(tag->name).c_str(), tag->value);
    else
        ImGui::Text("条件变量 %s 数据无效", ShownForDrawing(tag->name).c_str());
    ImGui::TextUnformatted("该提示不代表PLC安全回路状态。");
    ImGui::EndTooltip();
}

// Paints one widget for one frame. It holds references to the caller's objects and resolves the
// tag once, so it must not outlive the call that made it; whatever has to last between frames goes
// into the widget or DisplayState.
class WidgetPainter {
public:
    WidgetPainter(HmiProjectModel& model, DisplayState& display, DisplayHost& host, HmiWidget& widget, ImVec2 min,
                  bool& modified)
        : model_(model),
          display_(display),
          host_(host),
          w_(widget),
          min_(min),
          max_(min.x + widget.width, min.y + widget.height),
          modified_(modified),
          list_(*ImGui::GetWindowDrawList()) {
        tag_ = host.FindTagToRead(widget.tag_id);
        // Without a tag the value is 0, so a state widget falls back to state 0. A string tag is
        // never valid_ here, because its number means nothing to lamps, gauges or buttons; the
        // value box checks for strings itself.
        value_ = tag_ != nullptr ? tag_->value : 0.0;
        valid_ = tag_ != nullptr && tag_->valid && tag_->value_type != kHmiValueString;
    }

    void Draw() {
        switch (w_.type) {
        case kHmiWidgetText: DrawText(); break;
        case kHmiWidgetNumericDisplay: DrawValueBox(); break;
        case kHmiWidgetLamp: DrawLamp(); break;
        case kHmiWidgetButton: DrawButton(); break;
        case kHmiWidgetToggleSwitch: DrawToggle(); break;
        case kHmiWidgetMeter:
        case kHmiWidgetProgressBar: DrawGauge(); break;
        case kHmiWidgetImage: DrawImageWidget(); break;
        case kHmiWidgetVisionStart:
        case kHmiWidgetVisionStop:
            // Start and stop share this case, and the comparison with the widget type supplies the
            // direction of the request.
            if (LiteralButton({WidgetText(model_, w_), kVisionRunKey}, Size()))
                host_.RequestRunStartStop(w_, w_.type == kHmiWidgetVisionStart);
            break;
        case kHmiWidgetAlarmBox: DrawAlarmTable(model_, host_, w_, 1.0f, false); break;
        case kHmiWidgetVisionDisplay: DrawVisionDisplay(); break;
        case kHmiWidgetVisionStartStop: DrawVisionPair(); break;
        case kHmiWidgetSystemTime: DrawClock(); break;
        default:
            // A type without a painter still shows as a bordered box with its text. EndChild is
            // called whatever BeginChild returns, as the library demands.
            ImGui::BeginChild("group", Size(), true);
            ImGui::TextUnformatted(WidgetText(model_, w_).c_str());
            ImGui::EndChild();
            break;
        }
    }

private:
    // The painters whose output is cached per widget; each key starts with its painter.
    enum class CachedFace { Lamp, Gauge, ValueBox, Button, Clock, Symbol, Text };

    // At least 1 by 1: the library asserts on an invisible button of zero size and reads a
    // negative size as a distance from the far edge.
    ImVec2 Size() const { return ImVec2(std::max(w_.width, 1.0f), std::max(w_.height, 1.0f)); }

    // The key of a face painted from the widget's face fields within min..max.
    FaceKey& StartFaceKey(CachedFace face) {
        FaceKey& key = display_.face_cache.StartKey();
        key.Add(static_cast<int>(face)).Add(w_.width).Add(w_.height);
        AddFaceInputs(key, w_);
        return key;
    }

    template <typename Paint>
    void PaintCached(Paint&& paint) {
        display_.face_cache.Draw(list_, w_.id, min_, paint);
    }

    void DrawLamp() {
        ImGui::InvisibleButton("lamp", Size());
        const int state = StateIndex(w_, value_);
        // The index is held within the slot arrays once more before it is used as a subscript.
        // Only the shown slot's colours and text enter the key, so editing another state does not
        // touch this face.
        const auto slot = static_cast<std::size_t>(std::clamp(state, 0, kHmiStateSlots - 1));
        StartFaceKey(CachedFace::Lamp)
            .Add(state)
            .Add(valid_)
            .Add(w_.state_backgrounds[slot])
            .Add(w_.state_foregrounds[slot])
            .Add(w_.state_texts[slot])
            .Add(w_.text);
        PaintCached([&](ImDrawList& list) { DrawLampFace(list, w_, min_, max_, state, valid_, 1.0f); });
    }

    void DrawGauge() {
        ImGui::InvisibleButton("meter", Size());
        StartFaceKey(CachedFace::Gauge).Add(value_).Add(valid_);
        PaintCached([&](ImDrawList& list) { DrawGaugeFace(list, w_, min_, max_, value_, valid_, 1.0f); });
    }

    void DrawClock() {
        ImGui::InvisibleButton("##clock", Size());
        // The text is formatted first and keyed as text, not as time. With a format that shows
        // only minutes, the key therefore stays the same for a whole minute.
        const std::string& text = display_.clock_texts.Text(w_.clock_format, std::time(nullptr));
        StartFaceKey(CachedFace::Clock).Add(text);
        PaintCached(
            [&](ImDrawList& list) { DrawPanel(list, w_, min_, max_, text, WidgetFillColor(w_), w_.foreground, 1.0f); });
    }

    // A value box's face with its input marker.
    void DrawValueFace(std::string_view text, std::uint32_t fill, std::uint32_t text_color) {
        // Fill and text colour are keyed explicitly because a state display takes them from a
        // state slot, which the caller has chosen.
        StartFaceKey(CachedFace::ValueBox).Add(text).Add(fill).Add(text_color);
        PaintCached([&](ImDrawList& list) {
            DrawDataFace(list, w_, min_, max_, text, fill, text_color, 1.0f);
            DrawInputMarker(list, w_, min_, max_, 1.0f);
        });
    }

    void DrawText() {
        const std::string text = WidgetText(model_, w_);
        // The text keeps its size whatever the box measures, which is why the key has no width or
        // height and does not go through StartFaceKey. No library item is added either, so a text
        // widget takes no clicks.
        const float pixels = std::clamp(w_.font_size, 5.0f, 200.0f);
        display_.face_cache.StartKey().Add(static_cast<int>(CachedFace::Text)).Add(text).Add(pixels).Add(w_.foreground);
        PaintCached([&](ImDrawList& list) { DrawSizedText(list, min_, text, pixels, w_.foreground); });
    }

    void DrawValueBox() {
        // An open entry replaces the whole face, and the click handling below is skipped while the
        // operator types.
        if (w_.input_open) {
            DrawValueEntry(host_, w_);
            return;
        }
        const bool text_tag = tag_ != nullptr && tag_->value_type == kHmiValueString;
        // Strings have to be handled before the numeric path: valid_ is false for them, so they
        // would show "---" even with good data.
        if (text_tag) {
            OpenEntryOnClick(ImGui::InvisibleButton("##string_value", Size()));
            FeedbackTooltip(w_);
            DrawValueFace(tag_->valid ? tag_->text_value : "---", WidgetFillColor(w_), w_.foreground);
            return;
        }
        OpenEntryOnClick(ImGui::InvisibleButton("##numeric_value", Size()));
        FeedbackTooltip(w_);
        std::uint32_t fill = WidgetFillColor(w_);
        std::uint32_t text_color = w_.foreground;
        std::string text = tag_ == nullptr ? "未绑定" : "---";
        // State display comes before the decimal text, and both need a valid number. Otherwise the
        // text stays at the unbound notice or the dashes, in the widget's own colours.
        if (valid_ && w_.state_display) {
            const auto slot = static_cast<std::size_t>(StateIndexClamped());
            text = w_.state_texts[slot];
            fill = w_.state_backgrounds[slot];
            text_color = w_.state_foregrounds[slot];
        } else if (valid_) {
            text = DecimalText(w_, *tag_);
        }
        // The entry may have opened on this frame's click; the face then shows without its marker.
        if (w_.input_open) {
            DrawDataFace(list_, w_, min_, max_, text, fill, text_color, 1.0f);
        } else {
            DrawValueFace(text, fill, text_color);
        }
        if (valid_ && !w_.state_display && w_.show_unit && !w_.unit.empty()) {
            const float pixels = std::clamp(w_.font_size, 5.0f, 200.0f);
            const ImVec2 unit = MeasureSizedText(w_.unit, pixels);
            // The unit stands outside the box, 5 px to the right and aligned with its bottom edge.
            // A box ending at (200, 60) with a unit 18 px high puts it at (205, 42). It is drawn
            // directly, not as part of the cached face.
            DrawSizedText(list_, ImVec2(max_.x + 5.0f, max_.y - unit.y), w_.unit, pixels, text_color);
        }
    }

    void OpenEntryOnClick(bool clicked) {
        if (!clicked || !w_.input_enabled) return;
        w_.input_open = true;
        w_.input_ready = false;
        // Registers the entry under the widget's id, the same key DrawPageWidget marks on frames
        // that show the widget. Setting input_open alone would leave the entry unwatched.
        display_.open_entries.Watch(static_cast<std::uint64_t>(w_.id), w_.id, 0);
    }

    // A value display shows its state by the rounded value whatever `state_mode` says.
    int StateIndexClamped() const {
        // Reached only with a valid number. With three states 1.6 gives 2, 7 gives 2 and -3 gives
        // 0.
        return static_cast<int>(std::clamp(std::round(value_), 0.0, static_cast<double>(StateCount(w_) - 1)));
    }

    // A bound tag without a valid value leaves a state-showing widget's state unknown.
    bool StateUnknown() const { return tag_ != nullptr && !valid_; }

    // Adds the item, reads its edges, paints the face, then acts. A click action replaces the
    // button action entirely; failing that, actions from 4 up navigate and the lower ones write to
    // the tag.
    void DrawButton() {
        const int state = StateIndex(w_, value_);
        const auto slot = static_cast<std::size_t>(std::clamp(state, 0, kHmiStateSlots - 1));
        const bool unknown = StateUnknown();
        std::uint32_t fill = unknown ? kUnknownStateBackground : w_.state_backgrounds[slot];
        const std::uint32_t text_color = unknown ? kUnknownStateForeground : w_.state_foregrounds[slot];
        std::string label =
            w_.button_action < 4 && !w_.state_texts[slot].empty() ? w_.state_texts[slot] : WidgetText(model_, w_);
        // Only a label that came from a state text is replaced, because it would claim a state
        // nobody knows. A fixed caption says nothing about the state and stays.
        if (unknown && w_.button_action < 4 && !w_.state_texts[slot].empty()) label = kUnknownStateLabel;
        const bool clicked = ImGui::InvisibleButton("button", Size());
        // These queries, like SeeHold, refer to the item just added, so they are read before the
        // tooltip or anything else can become the last item.
        const bool pressed = PointerPressed();
        const bool released = ImGui::IsItemDeactivated();
        SeeHold();
        if (w_.style == 19 || w_.background_transparent) fill = Transparent(fill);
        if (ImGui::IsItemActive())
            fill = ShiftColor(fill, -0.12f);
        else if (ImGui::IsItemHovered())
            fill = ShiftColor(fill, 0.08f);
        StartFaceKey(CachedFace::Button).Add(std::string_view(label)).Add(fill).Add(text_color);
        PaintCached([&](ImDrawList& list) { DrawWidgetFace(list, w_, min_, max_, label, fill, text_color, 1.0f); });
        FeedbackTooltip(w_);
        if (w_.click_action != -1) {
            RunClickAction(pressed, released, clicked);
            return;
        }
        if (w_.button_action >= 4) {
            if (clicked) host_.RunNavigationButton(w_.id);
            return;
        }
        if (tag_ == nullptr) return;
        const int target = WriteTagOf(w_);
        switch (w_.button_action) {
        case 3:
            // The release goes to the tag the press went to, and only while it is owed: a press
            // that was not written owes none, and a release already written because the hold was
            // lost is not written again.
            if (pressed) {
                // The press is reported whether or not it was queued, but watched only if it was.
                // Watching comes before LostHold, so a hold that is already gone on this same
                // frame still gets its release.
                const bool queued = host_.WriteTagValue(target, 1.0, true);
                ReportWidgetWrite(host_, w_, target, queued, 1.0, true);
                if (queued) display_.held_presses.Watch(place_, w_.id, target);
            }
            if (const std::optional<UndrawnWidgets::Watched> held = LostHold()) {
                // Separates an operator letting go from a hold taken away, for example by a modal.
                // In the second case the report carries the reason, in the first none. The release
                // is written in both.
                const bool let_go = released && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
                ReportWidgetWrite(host_, w_, held->tag_id, host_.WriteTagValue(held->tag_id, 0.0, true), 0.0, true,
                                  let_go ? nullptr : kHoldInterrupted);
            }
            break;
        case 0:
            if (clicked) WriteFromWidget(host_, w_, target, 1.0, false);
            break;
        case 1:
            if (clicked) WriteFromWidget(host_, w_, target, 0.0, false);
            break;
        default:
            if (!clicked) break;
            // A toggle computes its write from the current state, so without one it refuses. The
            // set and reset actions above need no state and still write.
            if (unknown) {
                RefuseUnknownToggle(host_, w_);
                break;
            }
            // With three states, state 2 leads to (2 + 1) % 3 = 0. In on/off mode 1 - state swaps
            // 0 and 1.
            WriteFromWidget(host_, w_, target, w_.state_mode != 0 ? (state + 1) % StateCount(w_) : 1 - state, false);
            break;
        }
    }

    // The library's item just added and whether this frame saw it held: still the active item
    // under a pointer button still down.
    void SeeHold() {
        // The id includes the widget's pushed id, so the fixed name "button" or "image" still
        // gives each widget its own place in held_presses.
        place_ = ImGui::GetItemID();
        holding_ = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    }

    // The press of the item just added, the pointer's only. A momentary hold is the pointer's
    // (the dead-man's switch above), so a press by a key (Space on the keyboard-focused widget)
    // would be let go again at once: a pulse, never a hold.
    static bool PointerPressed() {
        return ImGui::IsItemActivated() && ImGui::GetCurrentContext()->ActiveIdSource == ImGuiInputSource_Mouse;
    }

    // A held momentary widget is a dead-man's switch: a frame that sees it held confirms the
    // press, any other frame takes the release it owes, whatever took the hold away (the
    // pointer let go, a window or modal taking the library's focus, keyboard navigation).
    std::optional<UndrawnWidgets::Watched> LostHold() {
        if (holding_) {
            display_.held_presses.Mark(place_);
            return std::nullopt;
        }
        // Runs on frames without a hold, also when nothing was pressed; the result is then empty
        // and no release is written.
        return display_.held_presses.Forget(place_);
    }

    // A momentary click action owes its release like a momentary button, only for a press that
    // was carried out; its click is its press and release again, not a third request.
    void RunClickAction(bool pressed, bool released, bool clicked) {
        if (w_.click_action != 3) {
            // Other actions get the raw edges and decide for themselves which one they answer to.
            host_.RunWidgetAction(w_, pressed, released, clicked);
            return;
        }
        // The owed release stands in for the item's own release edge. A hold lost without a normal
        // let-go therefore still ends the action, and a refused press causes no release.
        const bool owed = LostHold().has_value();
        // Both conditions matter: Done alone could also come from the release, which must not be
        // watched as a new press.
        if (host_.RunWidgetAction(w_, pressed, owed, false) == ActionOutcome::Done && pressed)
            display_.held_presses.Watch(place_, w_.id, ClickActionTarget(w_));
    }

    void DrawToggle() {
        const int state = StateIndex(w_, value_);
        const auto slot = static_cast<std::size_t>(std::clamp(state, 0, kHmiStateSlots - 1));
        const bool unknown = StateUnknown();
        std::string label = w_.state_texts[slot].empty() ? WidgetText(model_, w_) : w_.state_texts[slot];
        if (unknown && !w_.state_texts[slot].empty()) label = kUnknownStateLabel;
        // An unknown state is drawn unchecked and its colour pushed only for that case, so the pop
        // after the box has to test the same condition.
        bool checked = !unknown && state != 0;
        if (unknown) ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kUnknownStateForeground));
        const bool changed = ToggleCheckBox(display_.face_cache, w_.id, {label, kToggleKey}, checked, unknown);
        if (unknown) ImGui::PopStyleColor();
        FeedbackTooltip(w_);
        if (!changed) return;
        // A toggle has no hold to follow, so the action receives a click alone, with no press or
        // release.
        if (w_.click_action != -1) {
            host_.RunWidgetAction(w_, false, false, true);
        } else if (tag_ != nullptr) {
            if (unknown) {
                RefuseUnknownToggle(host_, w_);
                return;
            }
            // With several states the write steps to the next one and wraps around. In on/off mode
            // it is the box's new setting, 1 or 0.
            WriteFromWidget(host_, w_, WriteTagOf(w_),
                            w_.state_mode != 0 ? (state + 1) % StateCount(w_) : (checked ? 1.0 : 0.0), false);
        }
    }

    void DrawImageWidget() {
        ImGui::InvisibleButton("image", Size());
        const bool pressed = PointerPressed();
        const bool released = ImGui::IsItemDeactivated();
        // True on the frame the button goes down over the item, unlike the result of
        // InvisibleButton in DrawButton, which comes when it is let go.
        const bool clicked = ImGui::IsItemClicked();
        const bool hovered = ImGui::IsItemHovered();
        SeeHold();
        if (w_.vector_symbol < 0) {
            DrawImageBackground(list_);
            DrawPicture();
        } else {
            // The widget already carries the theme's colours; a visual master's look needs a copy.
            std::optional<HmiWidget> mastered;
            // The copy lives in this local, and look refers to it or to the widget itself, so no
            // copy is made when there is no master. Clicks and feedback below go on using the real
            // widget.
            if (w_.vector_master_id != 0) mastered = ThemedWidget(model_.CopyWidgetWithMaster(w_));
            const HmiWidget& look = mastered ? *mastered : w_;
            const std::function<double()>& animation_clock = host_.AnimationClock();
            // The host may supply its own clock, which then drives the animation instead of the
            // library's time.
            const double clock = animation_clock ? animation_clock() : ImGui::GetTime();
            DrawSymbol(look.vector_symbol, LookOfVectorWidget(look, value_, valid_, true, clock));
            if (look.vector_state_color && hovered) {
                const StateColors state = EvaluateStateColors(look, value_, valid_);
                if (state.unknown)
                    ImGui::SetTooltip("%s", "未知状态：数据无效、未连接或超出配置范围");
                else
                    ImGui::SetTooltip("状态 %d：%s", state.index,
                                      ShownForDrawing(look.state_texts[static_cast<std::size_t>(state.index)]).c_str());
            }
        }
        FeedbackTooltip(w_);
        if (w_.click_action != -1) RunClickAction(pressed, released, clicked);
    }

    void DrawImageBackground(ImDrawList& list) {
        if (!w_.background_transparent) list.AddRectFilled(min_, max_, w_.background, w_.corner_radius);
    }

    // The image widget's background and symbol; a turning symbol or a custom path is drawn anew
    // each frame, a still built-in symbol is cached.
    void DrawSymbol(int symbol, const VectorWidgetLook& look) {
        const VectorSymbolStyle& style = look.style;
        const auto paint = [&](ImDrawList& list) {
            DrawImageBackground(list);
            DrawVectorSymbol(list, symbol, min_, max_, style);
        };
        // Corners that are NaN or infinite bypass the cache and are painted directly.
        const bool finite =
            std::isfinite(min_.x) && std::isfinite(min_.y) && std::isfinite(max_.x) && std::isfinite(max_.y);
        if (style.rotating || symbol == kCustomPathSymbol || !finite) {
            paint(list_);
        } else {
            // The key lists what paint reads: the background from the widget, the symbol and its
            // style from the possibly mastered look. StartFaceKey would take the widget's face
            // fields and miss the master's.
            FaceKey& key = display_.face_cache.StartKey()
                               .Add(static_cast<int>(CachedFace::Symbol))
                               .Add(w_.width)
                               .Add(w_.height)
                               .Add(w_.background_transparent)
                               .Add(w_.background)
                               .Add(w_.corner_radius)
                               .Add(symbol);
            AddSymbolStyleInputs(key, style);
            PaintCached(paint);
        }
        // Drawn after and outside the cached face, which is why the key need not contain the
        // unknown flag.
        if (look.unknown) DrawUnknownStateMark(list_, min_);
    }

    void DrawPicture() { DrawImage(model_, display_, w_.image_path, w_.image_mode, min_, max_, true); }

    void DrawVisionDisplay() {
        HmiImage image;
        if (display_.vision_image) image = display_.vision_image(w_.vision_flow_id, w_.vision_node_id);
        // The lower 28 px are left for the source picker: a 240 px high widget has a 212 px
        // viewport. The viewport never drops below 30, so a very low widget extends past its own
        // height.
        const ImVec2 size(std::max(w_.width, 1.0f), std::max(w_.height - 28.0f, 30.0f));
        ImGui::InvisibleButton("vision_viewport", size);
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 max(min_.x + size.x, min_.y + size.y);
        list_.AddRectFilled(min_, max, 0xFF201912u);
        // The first access creates a default view for this widget id; later frames find the zoom
        // and centre left there.
        hmi::DisplayState::VisionZoom& view = display_.vision_zoom[w_.id];
        if (image.texture != nullptr) {
            const ImageFit fit = FitImageRect(size.x, size.y, image.width, image.height, 0);
            const ImVec2 at(min_.x + fit.x, min_.y + fit.y);
            if (hovered) ZoomWithMouse(view, at, fit);
            // Half the visible part in texture coordinates. Zoom 2 gives 0.25, so a centre of 0.5
            // shows the texture from 0.25 to 0.75, magnified into the same rectangle on screen.
            const float half = 0.5f / std::max(view.zoom, 1.0f);
            list_.AddImage(
                image.texture, at, ImVec2(at.x + fit.width, at.y + fit.height),
                ImVec2(std::clamp(view.centre_x - half, 0.0f, 1.0f), std::clamp(view.centre_y - half, 0.0f, 1.0f)),
                ImVec2(std::clamp(view.centre_x + half, 0.0f, 1.0f), std::clamp(view.centre_y + half, 0.0f, 1.0f)));
            if (view.zoom > 1.01f) {
                char text[48];
                std::snprintf(text, sizeof text, "%.1fx  双击复原", view.zoom);
                list_.AddText(ImVec2(min_.x + 8.0f, max.y - 22.0f), 0xDCF5EBDCu, text);
            }
        } else {
            // Clipped to the viewport because an error text can be longer than the widget is wide.
            list_.PushClipRect(min_, max, true);
            list_.AddText(ImVec2(min_.x + 10.0f, min_.y + 10.0f), 0xFFDCCDBEu,
                          image.error.empty() ? "等待视觉图像" : image.error.c_str());
            list_.PopClipRect();
        }
        // Set explicitly so that the picker starts at the viewport's bottom edge, without the item
        // spacing the layout would insert.
        ImGui::SetCursorScreenPos(ImVec2(min_.x, max.y));
        ImGui::SetNextItemWidth(std::max(w_.width, 1.0f));
        if (display_.vision_image) {
            // The picker changes the widget's configuration, so the caller's flag is raised. It is
            // never lowered here, as earlier widgets may have set it.
            if (host_.DrawFlowNodePicker(w_)) modified_ = true;
        } else {
            const char* sources[] = {"当前流程输出"};
            ImGui::Combo("图像来源##vision", &w_.vision_source, sources, 1);
        }
    }

    static void ZoomWithMouse(hmi::DisplayState::VisionZoom& view, ImVec2 at, const ImageFit& fit) {
        const ImGuiIO& io = ImGui::GetIO();
        // The reset comes first and returns, so wheel movement in the same frame is dropped.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            view = hmi::DisplayState::VisionZoom{};
            return;
        }
        if (std::fabs(io.MouseWheel) <= 0.001f) return;
        // Each wheel notch multiplies the zoom by 1.18, or divides by it the other way, between 1
        // and 12.
        const float zoom = std::clamp(view.zoom * std::pow(1.18f, io.MouseWheel), 1.0f, 12.0f);
        const float u = std::clamp((io.MousePos.x - at.x) / std::max(fit.width, 1.0f), 0.0f, 1.0f);
        const float v = std::clamp((io.MousePos.y - at.y) / std::max(fit.height, 1.0f), 0.0f, 1.0f);
        // Keeps the image point under the pointer in place. Going from zoom 1 to 2 with u = 0.75,
        // shift is 0.5 and the centre moves from 0.5 to 0.625; the pointer showed 0.75 before and
        // shows 0.625 + 0.25 / 2 = 0.75 after. This needs the old zoom, so view.zoom is assigned
        // last.
        const float shift = 1.0f / view.zoom - 1.0f / zoom;
        // Keeps the visible part inside the image: at zoom 2 the centre may range from 0.25 to
        // 0.75, at zoom 1 it can only be 0.5.
        view.centre_x = std::clamp(view.centre_x + shift * (u - 0.5f), 0.5f / zoom, 1.0f - 0.5f / zoom);
        view.centre_y = std::clamp(view.centre_y + shift * (v - 0.5f), 0.5f / zoom, 1.0f - 0.5f / zoom);
        view.zoom = zoom;
    }

    void DrawVisionPair() {
        // Display 0 shows icons only, 1 texts only, and other values both.
        const bool icons = w_.vision_run_display != 1;
        const bool texts = w_.vision_run_display != 0;
        const std::string start =
            texts ? ResolveText(model_, w_.vision_start_text_resource_id, w_.vision_start_text) : "";
        const std::string stop = texts ? ResolveText(model_, w_.vision_stop_text_resource_id, w_.vision_stop_text) : "";
        // Two halves with a 6 px gap: 200 px gives 97 each. Below 78 px the minimum of 36 applies
        // and the pair becomes wider than the widget.
        const ImVec2 size(std::max((w_.width - 6.0f) / 2.0f, 36.0f), std::max(w_.height, 1.0f));
        const float mid = min_.y + size.y / 2.0f;
        ImGui::PushStyleColor(ImGuiCol_Button, 0xFF528E20u);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFF67AC2Eu);
        // The two keys keep the buttons distinct when both texts are empty in icon-only display.
        if (LiteralButton({start, kVisionStartKey}, size)) host_.RequestRunStartStop(w_, true);
        ImGui::PopStyleColor(2);
        if (icons) {
            // The triangle grows with the height up to 9 px: a 30 px button gives 6.6. It is added
            // after the button so that it lies on top of the fill.
            const float a = std::min(0.22f * size.y, 9.0f);
            const float left = min_.x + 9.0f;
            list_.AddTriangleFilled(ImVec2(left + 1.5f * a, mid), ImVec2(left, mid + a), ImVec2(left, mid - a),
                                    0xFFF0FFEBu);
        }
        ImGui::SameLine(0.0f, 6.0f);
        // Taken from the cursor after SameLine, where the second button will really start.
        const float stop_left = ImGui::GetCursorScreenPos().x + 9.0f;
        ImGui::PushStyleColor(ImGuiCol_Button, 0xFF3035B7u);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFF4148DCu);
        if (LiteralButton({stop, kVisionStopKey}, size)) host_.RequestRunStartStop(w_, false);
        ImGui::PopStyleColor(2);
        if (icons) {
            const float b = std::min(0.2f * size.y, 8.0f);
            list_.AddRectFilled(ImVec2(stop_left, mid - b), ImVec2(stop_left + 2 * b, mid + b), 0xFFEEEEFFu, 2.0f);
        }
    }

    HmiProjectModel& model_;
    DisplayState& display_;
    DisplayHost& host_;
    HmiWidget& w_;
    ImVec2 min_;
    ImVec2 max_;
    // The caller's flag, shared by the widgets drawn with it.
    bool& modified_;
    ImDrawList& list_;
    const HmiTag* tag_ = nullptr;
    double value_ = 0.0;
    bool valid_ = false;
    // Set by SeeHold for the item of this frame; LostHold and the watch calls are meaningful only
    // after it.
    ImGuiID place_ = 0;
    bool holding_ = false;
};

}  // namespace

std::string DecimalText(const HmiWidget& widget, const HmiTag& tag) {
    // Limited to 0 to 9 because it also indexes the ten powers below.
    const int decimals = std::clamp(widget.decimal_digits, 0, 9);
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // A float tag is shown as it is; other types carry an implied decimal point. An integer 1234
    // with two digits reads 12.34.
    const double shown = tag.value_type == kHmiValueFloat32 ? tag.value : tag.value / kPowersOfTen[decimals];
    // A huge value is shown whole: a cut text would read as another number.
    return FixedText(shown, decimals);
}

// Must stay in step with the painters above: true for types whose face goes through the face
// cache. A type moved to or from the cache has to change here too.
bool PaintsRecordedFace(const HmiWidget& widget) {
    switch (widget.type) {
    case kHmiWidgetText:
    case kHmiWidgetLamp:
    case kHmiWidgetButton:
    case kHmiWidgetToggleSwitch:
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar:
    case kHmiWidgetSystemTime: return true;
    case kHmiWidgetNumericDisplay: return !widget.input_open;
    // A picture is drawn from the image cache; a symbol is a face.
    case kHmiWidgetImage: return widget.vector_symbol >= 0;
    default: return false;
    }
}

void DrawPageWidget(HmiProjectModel& model, DisplayState& display, DisplayHost& host, HmiWidget& widget, float origin_x,
                    float origin_y, const ThemePalette& theme, bool& modified) {
    // The widget's role applies to writes made while it is drawn. Both ways out, the hidden one
    // just below included, put the former role back; otherwise the next widget's caller would
    // inherit it.
    const int saved_role = host.ExchangeWriteRole(widget.required_role);
    // A hidden widget returns before its entry or hold can be confirmed.
    if (widget.display_condition_enabled && !DisplayConditionMet(host, widget)) {
        host.ExchangeWriteRole(saved_role);
        return;
    }
    // Only a frame that shows the widget confirms its open entry, never a rehearsal of its face.
    if (!display.open_entries.Empty() && !display.face_cache.rehearsing())
        display.open_entries.Mark(static_cast<std::uint64_t>(widget.id));
    const bool allowed = InteractionAllowed(host, widget);
    // A rehearsal changes no record: the frame that shows the widget brings its tags in line.
    if (widget.direct_address && !display.face_cache.rehearsing()) host.SyncDirectAddressTags(widget);
    // A widget that follows the theme is drawn in the theme's colours and gets its own back after.
    std::optional<WidgetColorSet> own;
    if (widget.follow_theme) {
        // Saved before the theme's colours overwrite the widget itself, and restored at the end,
        // so the project keeps the designer's colours.
        own = ColorsOf(widget);
        WearThemeColors(widget, theme);
    }
    const ImVec2 min(origin_x + widget.x, origin_y + widget.y);
    ImGui::SetCursorScreenPos(min);
    // Lets the painters use fixed item names on a page with many widgets of one type.
    ImGui::PushID(widget.id);
    // Faces are painted from the widget itself; only the library's own controls take the style.
    const bool styled = UsesControlStyle(widget.type);
    if (styled) PushControlStyle(widget);
    // Opened inside the style and closed before it is popped, so the two stacks unwind in reverse
    // order. The face is still drawn, but its items no longer react.
    if (!allowed) ImGui::BeginDisabled();
    WidgetPainter(model, display, host, widget, min, modified).Draw();
    if (!allowed) ImGui::EndDisabled();
    if (styled) PopControlStyle();
    // Comes after the style is popped, so the tooltip does not take on the widget's text colour.
    if (!allowed) InterlockTooltip(host, widget, min, ImVec2(min.x + widget.width, min.y + widget.height));
    ImGui::PopID();
    if (own) ApplyColors(widget, *own);
    host.ExchangeWriteRole(saved_role);
}

}  // namespace hmi
