#include "editor/text_rows.h"

#include <imgui.h>

#include <cstring>
#include <vector>

#include "editor/property_rows.h"

namespace {

std::vector<char>& Buffer(const std::string& value, std::size_t capacity) {
    static std::vector<char> buffer;
    buffer.assign(capacity, '\0');
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), capacity - 1));
    return buffer;
}

}  // namespace

bool PropertyString(const char* label, std::string& value, std::size_t capacity) {
    std::vector<char>& buffer = Buffer(value, capacity);
    if (!PropertyInputText(label, buffer.data(), buffer.size())) return false;
    value = buffer.data();
    return true;
}

bool HintedString(const char* id, const char* hint, std::string& value, std::size_t capacity, bool password) {
    std::vector<char>& buffer = Buffer(value, capacity);
    ImGui::SetNextItemWidth(-1.0f);
    if (!ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size(), password ? ImGuiInputTextFlags_Password : 0))
        return false;
    value = buffer.data();
    return true;
}
