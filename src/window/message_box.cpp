/*
 * Shows a message box and waits for its answer. ShowMessageBox builds a view and has RunModalLoop
 * call its Draw once per frame until Draw yields an answer. Each Draw lays out the icon, the
 * wrapped text and the row of buttons, then takes a clicked button's answer or, without a click,
 * asks the keyboard. The view carries one piece of state between frames, whether the keys held at
 * opening have been let go.
 */
#include "window/message_box.h"

#include <optional>
#include <vector>

#include <imgui.h>

#include "window/graphics_device.h"
#include "window/modal_loop.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"

namespace {

constexpr float kTextWidth = 460.0f;
constexpr float kMessageButtonWidth = 96.0f;
constexpr float kIconRadius = 15.0f;

struct ButtonSpec {
    const char* label;
    MessageBoxAnswer answer;
};

// The order here is both the order on screen and what default_button counts in: index 2 of
// yes_no_cancel is the cancel button. The list is never empty.
std::vector<ButtonSpec> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::yes_no: return {{"是(Y)", MessageBoxAnswer::yes}, {"否(N)", MessageBoxAnswer::no}};
    case MessageBoxButtons::yes_no_cancel:
        return {{"是(Y)", MessageBoxAnswer::yes}, {"否(N)", MessageBoxAnswer::no}, {"取消", MessageBoxAnswer::cancel}};
    case MessageBoxButtons::ok: break;
    }
    return {{"确定", MessageBoxAnswer::ok}};
}

// Empty for yes_no, so Escape leaves such a box open. ShowMessageBox also uses this for a box that
// could not be shown.
std::optional<MessageBoxAnswer> EscapeAnswer(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return MessageBoxAnswer::ok;
    case MessageBoxButtons::yes_no_cancel: return MessageBoxAnswer::cancel;
    case MessageBoxButtons::yes_no: break;
    }
    return std::nullopt;
}

void DrawMessageIcon(MessageBoxIcon icon) {
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const ImVec2 centre(corner.x + kIconRadius, corner.y + kIconRadius);
    ImVec4 colour = AccentColor();
    const char* glyph = "i";
    switch (icon) {
    case MessageBoxIcon::question: glyph = "?"; break;
    case MessageBoxIcon::warning:
        colour = ReadableColor(ImVec4(0.85f, 0.55f, 0.05f, 1.0f));
        glyph = "!";
        break;
    case MessageBoxIcon::error:
        colour = ReadableColor(ImVec4(0.80f, 0.15f, 0.12f, 1.0f));
        glyph = "x";
        break;
    case MessageBoxIcon::information: break;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircleFilled(centre, kIconRadius, ImGui::ColorConvertFloat4ToU32(colour), 24);
    const ImVec2 glyph_size = ImGui::CalcTextSize(glyph);
    draw->AddText(ImVec2(centre.x - glyph_size.x / 2, centre.y - glyph_size.y / 2), IM_COL32_WHITE, glyph);
    // Drawing through the draw list does not move the layout cursor. This reserves the circle's 30
    // x 30 square so that the text placed with SameLine starts beside it.
    ImGui::Dummy(ImVec2(kIconRadius * 2, kIconRadius * 2));
}

class MessageBoxView {
public:
    // The part of the popup name from "##" on is not shown in the title but still counts towards
    // the id.
    explicit MessageBoxView(const MessageBoxRequest& request)
        : request_(request), buttons_(ButtonsOf(request.buttons)), popup_id_(request.caption + "##message_box") {
        // KeyboardAnswer indexes buttons_ with this value unchecked, so it must be in range here:
        // 2 in a yes_no box becomes 0.
        if (request_.default_button < 0 || request_.default_button >= static_cast<int>(buttons_.size()))
            request_.default_button = 0;
    }

    // One frame; the answer once there is one.
    std::optional<MessageBoxAnswer> Draw() {
        if (!ImGui::IsPopupOpen(popup_id_.c_str())) ImGui::OpenPopup(popup_id_.c_str());
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        if (!ImGui::BeginPopupModal(
                popup_id_.c_str(), nullptr,
                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings))
            return std::nullopt;
        std::optional<MessageBoxAnswer> answer;
        DrawMessageIcon(request_.icon);
        ImGui::SameLine();
        // The wrap position is measured from the window's left, so the cursor's place right of the
        // icon is added to get a text column of the full width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTextWidth);
        ImGui::TextUnformatted(ShownForDrawing(request_.text).c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        std::optional<MessageBoxAnswer> focused;
        for (std::size_t index = 0; index < buttons_.size(); ++index) {
            if (index > 0) ImGui::SameLine();
            if (ImGui::Button(buttons_[index].label, ImVec2(kMessageButtonWidth, 0))) answer = buttons_[index].answer;
            // Applies to the item just submitted, so it has to follow its Button call directly, as
            // does the focus query below.
            if (static_cast<int>(index) == request_.default_button) ImGui::SetItemDefaultFocus();
            if (ImGui::IsItemFocused()) focused = buttons_[index].answer;
        }
        if (!answer) answer = KeyboardAnswer(focused);
        // Must come before EndPopup, while the popup is still the current one.
        if (answer) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return answer;
    }

private:
    std::optional<MessageBoxAnswer> KeyboardAnswer(std::optional<MessageBoxAnswer> focused) {
        // Used by position below: 0 and 1 are the Enter keys, 2 is Escape. Letters go in as their
        // capital's character code, which is how GLFW numbers them.
        const int keys[] = {ImGui::GetKeyIndex(ImGuiKey_Enter), ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter),
                            ImGui::GetKeyIndex(ImGuiKey_Escape), 'Y', 'N'};
        // All five keys must be up in the same frame, and that frame itself gives no answer. With
        // Enter held through frames 1 to 3 and up in frame 4, frame 5 is the first that can accept
        // a key.
        if (!keys_released_) {
            keys_released_ = true;
            for (int key : keys) keys_released_ = keys_released_ && !ImGui::IsKeyDown(key);
            return std::nullopt;
        }
        if (ImGui::IsKeyPressed(keys[0], false) || ImGui::IsKeyPressed(keys[1], false))
            return focused ? focused : buttons_[request_.default_button].answer;
        if (ImGui::IsKeyPressed(keys[2], false)) return EscapeAnswer(request_.buttons);
        // Looking through the offered buttons makes Y and N do nothing in a box with only OK.
        for (const ButtonSpec& button : buttons_) {
            if ((button.answer == MessageBoxAnswer::yes && ImGui::IsKeyPressed('Y', false)) ||
                (button.answer == MessageBoxAnswer::no && ImGui::IsKeyPressed('N', false)))
                return button.answer;
        }
        return std::nullopt;
    }

    MessageBoxRequest request_;
    std::vector<ButtonSpec> buttons_;
    std::string popup_id_;
    bool keys_released_ = false;
};

}  // namespace

MessageBoxAnswer ShowMessageBox(GraphicsDevice& owner, const MessageBoxRequest& request) {
    MessageBoxView view(request);
    std::optional<MessageBoxAnswer> answer;
    const bool shown = RunModalLoop(owner, [&] {
        answer = view.Draw();
        return answer.has_value();
    });
    if (!shown) return EscapeAnswer(request.buttons).value_or(MessageBoxAnswer::no);
    return *answer;
}
