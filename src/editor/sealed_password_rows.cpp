/*
 * Draws the rows for replacing or clearing a sealed credential. Typed text passes through
 * `ProtectForUser` and is overwritten straight after, whether or not sealing worked.
 */
#include "editor/sealed_password_rows.h"

#include <imgui.h>

#include "comm/field_write_approval.h"
#include "window/string_input.h"

namespace hmi {

void WipeTypedPassword(std::string& typed) {
    // Writing through volatile keeps the compiler from dropping stores to bytes that `clear()`
    // then gives up.
    volatile char* bytes = typed.data();
    for (std::size_t i = 0; i < typed.size(); ++i) bytes[i] = '\0';
    typed.clear();
}

bool SealedPasswordRows(const char* field_id, std::string& typed, std::size_t max_bytes, std::string& user,
                        std::string& sealed) {
    bool changed = false;
    ImGui::TextUnformatted("新密码（回车确认）");
    ImGui::SetNextItemWidth(-1.0f);
    const char* hint = sealed.empty() ? "未设置" : "已加密保存；输入以替换";
    if (InputString(field_id, typed,
                    {.max_bytes = max_bytes,
                     .hint = hint,
                     .flags = ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue})) {
        std::string made;
        // On failure or an empty result the earlier sealed value stays and no change is reported.
        if (ProtectForUser(typed, made) && !made.empty()) {
            sealed = made;
            changed = true;
        }
        WipeTypedPassword(typed);
    }
    if (ImGui::Button("清除凭据")) {
        user.clear();
        sealed.clear();
        WipeTypedPassword(typed);
        changed = true;
    }
    return changed;
}

}  // namespace hmi
