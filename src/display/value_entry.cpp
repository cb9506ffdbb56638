/*
 * Runs the entry of a new value for a widget, either in a field on the page or in a modal keypad.
 * DrawValueEntry is called each frame while an entry is open; the first call fills the edit buffer
 * and records the write target, later ones only draw and react. Enter or the confirm button hands
 * the widget to the host for committing, while Escape or cancel closes the entry without a write.
 * The input_open and input_ready flags on the widget carry this state between frames.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "display/display_host.h"
#include "display/runtime_page_parts.h"
#include "display/value_keypads.h"
#include "model/records/all_records.h"
#include "model/records/enumerations.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"

namespace hmi {
namespace {

constexpr float kModalFontPixels = 18.0f;
constexpr const char* kNumericTitle = "输入数值";
constexpr const char* kTextTitle = "输入文本";

int WriteTagId(const HmiWidget& widget) { return widget.same_rw ? widget.tag_id : widget.write_tag_id; }

// The displayed tag decides the kind of entry, even when the value is written to another tag. An
// unknown tag counts as numeric.
bool IsTextEntry(DisplayHost& host, const HmiWidget& widget) {
    const HmiTag* shown = host.FindTagToRead(widget.tag_id);
    return shown != nullptr && shown->value_type == kHmiValueString;
}

// Clearing input_ready as well makes the next opening run PrepareEntry again instead of showing
// the old buffer.
void CloseEntry(HmiWidget& widget) { widget.input_open = widget.input_ready = false; }

// First frame of an open entry: the buffer starts from the shown value and the target is taken.
void PrepareEntry(DisplayHost& host, HmiWidget& widget, bool text) {
    const HmiTag* write_tag = host.FindTagToRead(WriteTagId(widget));
    const HmiDevice* device = host.WriteDeviceOf(write_tag);
    const HmiTag* shown = host.FindTagToRead(widget.tag_id);
    if (text) {
        widget.edit_text = shown != nullptr ? shown->text_value : std::string();
    } else {
        widget.edit_number.clear();
        // An invalid or non-finite reading leaves the field empty, so no made-up number can be
        // confirmed by a quick Enter.
        if (shown != nullptr && shown->valid && std::isfinite(shown->value)) {
            const std::string value = DecimalText(widget, *shown);
            const double parsed = std::strtod(value.c_str(), nullptr);
            // 127 is also the byte limit of the numeric field; a longer text is dropped rather
            // than cut into a different number.
            if (std::isfinite(parsed) && value.size() <= 127) widget.edit_number = value;
        }
    }
    widget.input_message.clear();
    // Set last: from the next frame on, the buffer belongs to the user and is no longer refilled
    // from the tag.
    widget.input_ready = true;
    // Digit counts belong to the target of a numeric entry only; text passes zeros.
    widget.write_target = text ? HmiWriteTarget(write_tag, device, 0, 0)
                               : HmiWriteTarget(write_tag, device, widget.integer_digits, widget.decimal_digits);
}

bool Commit(DisplayHost& host, HmiWidget& widget, bool text) {
    return text ? host.CommitTextInput(widget) : host.CommitNumericInput(widget);
}

// A refusal answers the entry it was given for: the first change of the entry takes it away, so
// a new value is never shown beside the last one's message.
class EntryChange {
public:
    EntryChange(HmiWidget& widget, bool text) : widget_(widget), text_(text), before_(Entry()) {}
    void ForgetAnsweredMessage() {
        if (Entry() != before_) widget_.input_message.clear();
    }

private:
    const std::string& Entry() const { return text_ ? widget_.edit_text : widget_.edit_number; }

    HmiWidget& widget_;
    bool text_;
    // Declared after widget_ and text_, because its initialiser calls Entry(), which reads both.
    std::string before_;
};

// No key repeat: holding Escape counts once.
bool EscapePressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

void DrawInlineEntry(DisplayHost& host, HmiWidget& widget, bool text, bool first_frame) {
    ImGui::SetNextItemWidth(std::max(widget.width, 1.0f));
    // The focus request applies to the next item, so it must stand directly before the field.
    if (first_frame) ImGui::SetKeyboardFocusHere();
    EntryChange change(widget, text);
    const bool enter = text ? TextEntryField(widget) : NumericEntryField(widget);
    // Runs before Commit, so a message set by this frame's commit is not wiped by the same frame's
    // typing.
    change.ForgetAnsweredMessage();
    if (enter) {
        Commit(host, widget, text);
    } else if (EscapePressed()) {
        CloseEntry(widget);
        return;
    }
    if (!widget.input_message.empty()) {
        // Under the field, as wide as it (at least a few words), and moved left rather than cut by
        // the page's right edge.
        const float width = std::max(widget.width, 120.0f);
        // With the right edge at 760, a message 120 wide under a field at 700 starts at 640. The
        // window's left edge wins when there is not enough room for both.
        const float right = ImGui::GetContentRegionMax().x;
        const float left =
            std::max(ImGui::GetWindowContentRegionMin().x, std::min(ImGui::GetCursorPosX(), right - width));
        ImGui::SetCursorPosX(left);
        ImGui::PushTextWrapPos(std::min(left + width, right));
        ImGui::TextUnformatted(widget.input_message.c_str());
        ImGui::PopTextWrapPos();
    }
}

// Linear blend with full opacity: a channel of 0.1 toward 0.6 at t = 0.2 becomes 0.2.
ImVec4 Mix(const ImVec4& background, const ImVec4& accent, float t) {
    return ImVec4(background.x + t * (accent.x - background.x), background.y + t * (accent.y - background.y),
                  background.z + t * (accent.z - background.z), 1.0f);
}

// Pushes three colours for text and five for numbers; DrawModalEntry pops by the same rule, so
// both must change together.
void PushModalColors(bool text) {
    const ImVec4 background = AppBackgroundColor();
    const ImVec4 accent = AccentColor();
    ImGui::PushStyleColor(ImGuiCol_Text, PrimaryTextColor());
    ImGui::PushStyleColor(ImGuiCol_FrameBg, background);
    ImGui::PushStyleColor(ImGuiCol_Button, Mix(background, accent, 0.2f));
    // Hovered and pressed keys go further toward the accent than the resting key, never back.
    if (!text) {
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Mix(background, accent, 0.4f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, Mix(background, accent, 0.6f));
    }
}

void DrawModalBody(DisplayHost& host, HmiWidget& widget, bool text, bool first_frame) {
    // Cancels the font's own size and the global scale to reach a fixed height: a 16 pixel font at
    // global scale 1.5 gets 18 / 24 = 0.75, and 16 * 1.5 * 0.75 is 18 again.
    ImGui::SetWindowFontScale(kModalFontPixels / (ImGui::GetFont()->FontSize * ImGui::GetIO().FontGlobalScale));
    const HmiTag* write_tag = host.FindTagToRead(WriteTagId(widget));
    ImGui::Text("写入：%s  %s", write_tag != nullptr ? ShownForDrawing(write_tag->name).c_str() : "未绑定",
                write_tag != nullptr ? write_tag->address.c_str() : "");
    if (!text)
        ImGui::Text("整数 %d 位 / 小数 %d 位%s%s", widget.integer_digits, widget.decimal_digits,
                    widget.show_unit ? " / " : "", widget.show_unit ? widget.unit.c_str() : "");
    ImGui::SetNextItemWidth(-1.0f);
    if (text && first_frame) ImGui::SetKeyboardFocusHere();
    EntryChange change(widget, text);
    bool confirm = text ? TextEntryField(widget) : NumericEntryField(widget);
    if (text) {
        DrawTextKeyboard(widget.edit_text);
        ImGui::Text("%zu / 4096 字节（设备可另有限制）", widget.edit_text.size());
    } else {
        DrawNumericKeypad(widget.edit_number, std::clamp(widget.decimal_digits, 0, 9));
    }
    // Compared only after the keys are drawn, so a press on the keypad clears an old message just
    // as typing does.
    change.ForgetAnsweredMessage();
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    // The button stands first in the expression: were confirm tested first, Enter would
    // short-circuit it and the button would vanish for that frame.
    confirm = ImGui::Button("确认写入", ImVec2(half, 42.0f)) || confirm;
    ImGui::SameLine();
    const bool cancel = ImGui::Button("取消", ImVec2(half, 42.0f)) || EscapePressed();
    // Below the buttons: a refusal that comes or goes never moves them under the finger.
    if (!widget.input_message.empty()) ImGui::TextWrapped("%s", widget.input_message.c_str());
    ImGui::TextWrapped(
        "%s", text ? "屏幕按键在末尾输入字母、数字和符号；中文用系统输入法。确认才提交，取消不写入。"
                   : "整数存储按小数位换算；Float32直接写小数。确认表示提交请求，不是物理执行成功。取消不写入。");
    // Cancel wins when both arrive in one frame, so nothing is written.
    if (cancel)
        CloseEntry(widget);
    else if (confirm)
        Commit(host, widget, text);
    // Tested after both branches, which covers a cancel as well as an entry closed during the
    // commit.
    if (!widget.input_open) ImGui::CloseCurrentPopup();
}

void DrawModalEntry(DisplayHost& host, HmiWidget& widget, bool text, bool first_frame) {
    // Holds the widget's place on the page while the value is edited in the popup; ImGui requires
    // a size above zero.
    ImGui::InvisibleButton(text ? "##string_pad_anchor" : "##numeric_pad_anchor",
                           ImVec2(std::max(widget.width, 1.0f), std::max(widget.height, 1.0f)));
    const char* title = text ? kTextTitle : kNumericTitle;
    if (first_frame) {
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        const ImVec2 work = viewport.WorkSize;
        // Leaves a margin on small screens: a work area 600 high gives a text pad 560 high, one
        // 500 high gives 484.
        const ImVec2 size = text ? ImVec2(std::min(work.x - 16.0f, 760.0f), std::min(work.y - 16.0f, 560.0f))
                                 : ImVec2(std::min(work.x - 16.0f, 440.0f), std::min(work.y - 16.0f, 580.0f));
        ImGui::SetNextWindowSize(size);
        ImGui::SetNextWindowPos(viewport.GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(title);
    }
    PushModalColors(text);
    bool keep_open = true;
    const bool shown = ImGui::BeginPopupModal(title, &keep_open);
    if (shown) {
        DrawModalBody(host, widget, text, first_frame);
        // EndPopup may be called only when BeginPopupModal returned true.
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor(text ? 3 : 5);
    // A keypad the library no longer shows (another popup opened below it replaced it) closes
    // its entry, whatever closed it: the box would otherwise stay a dead field.
    if (!keep_open || !shown) CloseEntry(widget);
}

}  // namespace

void DrawValueEntry(DisplayHost& host, HmiWidget& widget) {
    const bool text = IsTextEntry(host, widget);
    // Read before PrepareEntry, which sets input_ready; the drawing code still needs to know that
    // this is the opening frame.
    const bool first_frame = !widget.input_ready;
    if (first_frame) PrepareEntry(host, widget, text);
    if (widget.input_keypad)
        DrawModalEntry(host, widget, text, first_frame);
    else
        DrawInlineEntry(host, widget, text, first_frame);
}

}  // namespace hmi
