/*
 * Provides the on-screen keys and the limited input fields for value entry. The Draw functions lay
 * out buttons and pass each press by its label to ApplyNumericKey or ApplyTextKey, which edit the
 * string directly. Field and keys work on the same string, so typing and tapping can be mixed.
 */
#include "display/value_keypads.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "model/records/widget_record.h"
#include "window/string_input.h"

namespace hmi {
namespace {

// Keys stop adding at 31 bytes while the numeric field accepts 127, so a longer value can be shown
// and shortened by keys but not extended by them.
constexpr std::size_t kKeypadBytes = 31;
constexpr std::size_t kNumericFieldBytes = 127;
constexpr std::size_t kTextBytes = 4096;

bool IsDigitKey(std::string_view key) { return key.size() == 1 && key[0] >= '0' && key[0] <= '9'; }

// A field over a std::string that refuses, and says so, what passes the byte limit; a longer text
// already there is shown and kept whole.
bool LimitedField(const char* id, std::string& text, std::size_t max_bytes) {
    return InputString(id, text, StringInput{.max_bytes = max_bytes, .flags = ImGuiInputTextFlags_EnterReturnsTrue});
}

// Why the keys that add to the text do nothing once it is full.
void FullNote(const std::string& text, std::size_t max_bytes) {
    if (text.size() < max_bytes) return;
    ImGui::TextDisabled("已达 %zu 字节上限，按键不再添加字符", max_bytes);
}

}  // namespace

void ApplyNumericKey(std::string& text, std::string_view key) {
    if (key == "退格") {
        if (!text.empty()) text.pop_back();
    } else if (key == "清空") {
        text.clear();
    } else if (key == "+/-") {
        // Toggles a leading minus: "" becomes "-", "-5" becomes "5" and "5" becomes "-5". Removing
        // the sign works at the limit too; only adding one needs room.
        if (text.empty())
            text.push_back('-');
        else if (text.front() == '-')
            text.erase(0, 1);
        else if (text.size() < kKeypadBytes)
            text.insert(text.begin(), '-');
    } else if (key == ".") {
        // At most one decimal point; a second press does nothing.
        if (text.size() < kKeypadBytes && text.find('.') == std::string::npos) text += '.';
    } else if (IsDigitKey(key) && text.size() < kKeypadBytes) {
        text += key;
    }
}

void ApplyTextKey(std::string& text, std::string_view key) {
    if (key == "退格") {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // The loop above removed the continuation bytes, this removes the lead byte: a three-byte
        // Chinese character goes in one press, an ASCII letter loses just its single byte.
        if (!text.empty()) text.pop_back();
    } else if (key == "清空") {
        text.clear();
    } else {
        // Any other label longer than one byte turns into '\0', which the printable range below
        // rejects.
        const char c = key == "空格" ? ' ' : key.size() == 1 ? key[0] : '\0';
        if (c >= 0x20 && c <= 0x7E && text.size() < kTextBytes) text += c;
    }
}

bool NumericEntryField(HmiWidget& widget) {
    return LimitedField("##numeric_edit", widget.edit_number, kNumericFieldBytes);
}

bool TextEntryField(HmiWidget& widget) { return LimitedField("##string_edit", widget.edit_text, kTextBytes); }

void DrawNumericKeypad(std::string& text, int decimal_digits) {
    static constexpr const char* kKeys[] = {"1", "2", "3",   "4", "5", "6",    "7",
                                            "8", "9", "+/-", "0", ".", "退格", "清空"};
    // Three columns share the width with two gaps: 320 available with a spacing of 8 gives keys
    // about 101 wide.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 size((ImGui::GetContentRegionAvail().x - 2.0f * spacing) / 3.0f,
                      std::max(2.3f * ImGui::GetFontSize(), 42.0f));
    for (int i = 0; i < 14; ++i) {
        // Starts a new row at every third key; the 14 keys make four full rows and one of two.
        if (i % 3 != 0) ImGui::SameLine();
        const bool disabled = std::strcmp(kKeys[i], ".") == 0 && decimal_digits <= 0;
        if (disabled) ImGui::BeginDisabled();
        if (ImGui::Button(kKeys[i], size)) ApplyNumericKey(text, kKeys[i]);
        if (disabled) ImGui::EndDisabled();
    }
    FullNote(text, kKeypadBytes);
}

void DrawTextKeyboard(std::string& text) {
    static constexpr const char* kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm", "-_.:/@+()#"};
    // The capitals switch lives in the window's ImGui storage, so it survives between frames
    // without a field in the widget.
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID caps_id = ImGui::GetID("text_caps");
    const bool caps = storage.GetBool(caps_id, false);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    // Sized for the longest row of ten keys and nine gaps: 700 available with a spacing of 8 gives
    // 62.8. Shorter rows use the same key size.
    const ImVec2 key_size(std::max((available - 9.0f * spacing) / 10.0f, 16.0f),
                          std::max(2.1f * ImGui::GetFontSize(), 38.0f));
    for (int r = 0; r < 5; ++r) {
        for (int i = 0; kRows[r][i] != '\0'; ++i) {
            if (i != 0) ImGui::SameLine();
            char key[2] = {kRows[r][i], '\0'};
            if (caps && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
            // A factor of 16 exceeds the ten keys of a row, so ids cannot collide: row 0 ends at 9
            // and row 1 starts at 16.
            ImGui::PushID(r * 16 + i);
            if (ImGui::Button(key, key_size)) ApplyTextKey(text, key);
            ImGui::PopID();
        }
    }
    const ImVec2 wide((available - 3.0f * spacing) / 4.0f, key_size.y);
    if (ImGui::Button(caps ? "大写 → 小写" : "小写 → 大写", wide)) storage.SetBool(caps_id, !caps);
    ImGui::SameLine();
    if (ImGui::Button("空格", wide)) ApplyTextKey(text, "空格");
    ImGui::SameLine();
    if (ImGui::Button("退格", wide)) ApplyTextKey(text, "退格");
    ImGui::SameLine();
    if (ImGui::Button("清空", wide)) ApplyTextKey(text, "清空");
    FullNote(text, kTextBytes);
}

}  // namespace hmi
