/*
 * Draws the user and permission page and carries its edits into the access session. Each frame
 * DrawAccess ticks the session, reports input as activity and collects a finished account
 * derivation, and only then looks whether the window is open. Edits go through ApplyConfigChecked
 * as a changed copy of the whole configuration, and success raises `modified`. Creating an account
 * takes longer: the confirmation popup takes a snapshot of the session and starts MakeAccount on
 * another thread, and ApplyDerivedAccount uses the result in a later frame if the session still
 * matches that snapshot.
 */
#include "runtime/access_page.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>

#include <imgui.h>
#include <openssl/crypto.h>

#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "runtime/access_tick.h"
#include "runtime/password_key.h"
#include "runtime/runtime_state.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace {

constexpr const char* kWindowTitle = "用户与权限";
constexpr const char* kConfirmProtectionOff = "关闭权限确认";
constexpr const char* kConfirmChange = "用户变更确认";
constexpr const char* kConfirmDelete = "删除用户确认";
// The position in this list is the role number itself, 0 to 3: the combo writes its index straight
// into page.role, which goes on to MakeAccount. Reordering the entries would hand out other rights
// than the label says.
constexpr const char* kRoleItems[] = {"只读", "操作员", "工程师", "管理员"};

// A field of the page, refusing with its reason what passes its bound.
void InputField(const char* label, std::string& text, std::size_t max_bytes, ImGuiInputTextFlags flags = 0) {
    // The width holds for the next item alone, so it is set again for each field.
    ImGui::SetNextItemWidth(250.0f);
    InputString(label, text, StringInput{.max_bytes = max_bytes, .flags = flags});
}

// The session as it is: without protection nobody needs to log in and everyone may do all, which
// is not an administrator's session. A locked runtime edits nothing, whoever is logged in.
std::string SessionLine(const hmi::AccessSession& session, bool locked) {
    const std::string user = session.user.empty() ? "未登录" : session.user;
    if (!session.enabled) return "当前：" + user + " · 权限未启用，所有人均可" + (locked ? "运行和写入" : "编辑和写入");
    return "当前：" + user + " · " + hmi::RoleName(session.CurrentRole());
}

// What becomes of an applied change: saved with the project, except in a locked runtime, which
// never saves it.
std::string ChangedMessage(const char* done, const char* save_hint, bool locked) {
    if (locked) return std::string(done) + "，请重新登录；生产运行已锁定，此修改不保存到工程，只在本次运行有效";
    return std::string(done) + save_hint;
}

// Input counts only while a window of this interface has the focus. A mouse at rest gives a zero
// delta and does not count, so an untouched screen lets the idle time run out.
bool FrameSawInput() {
    const ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow)) return false;
    return io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f || io.MouseWheel != 0.0f ||
           ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
           !io.InputQueueCharacters.empty() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), true);
}

bool SameConfig(const HmiAccessConfig& a, const HmiAccessConfig& b) {
    return a.enabled == b.enabled && a.idle_minutes == b.idle_minutes && a.accounts == b.accounts;
}

}  // namespace

namespace hmi {

// Expects a derivation that is ready, since get() would otherwise block the frame. get() also
// empties the future, whether it returns or throws, so each result is handled once and the page's
// controls are released again.
void ApplyDerivedAccount(AccessSession& session, HmiAccessPageState& page, bool& modified, bool locked) {
    Account account;
    try {
        account = page.derivation.get();
    } catch (const std::exception& error) {
        // What MakeAccount threw on its thread arrives here, and its text becomes the page's
        // message.
        page.message = error.what();
        return;
    }
    const HmiAccessPageState::Snapshot& before = page.derivation_snapshot;
    // Login, logout and idle expiry all raise login_generation. If the popup was confirmed at
    // generation 7 and the user logged out meanwhile, the session stands at 8 and the new account
    // is dropped, even if the same administrator has logged in again.
    if (session.login_generation != before.login_generation || !SameConfig(session.Config(), before.config) ||
        !session.HasRole(kHmiRoleAdministrator)) {
        page.message = "工程或权限已变化，未应用新用户";
        return;
    }
    HmiAccessConfig copy = session.Config();
    const auto same = std::find_if(copy.accounts.begin(), copy.accounts.end(),
                                   [&account](const Account& existing) { return existing.name == account.name; });
    // Copied before the account is moved away below, because the log line still needs the name.
    const std::string name = account.name;
    if (same != copy.accounts.end()) {
        *same = std::move(account);
    } else {
        copy.accounts.push_back(std::move(account));
    }
    // Storing an account also turns protection on, so the first account created in an open project
    // ends the state in which everyone may do everything.
    copy.enabled = true;
    // Success logs the session out, which is why the message asks for a new login. The
    // configuration is checked as a whole, so a change that breaks its rules leaves the session as
    // it was.
    if (session.ApplyConfigChecked(std::move(copy))) {
        modified = true;
        page.message = ChangedMessage("用户已更新", "，请重新登录并保存工程", locked);
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Access", "account_updated " + name);
    } else {
        page.message = "未修改：需要保留有效管理员且最多64名用户";
    }
}

void DrawAccess(RuntimeState& state, RuntimeHost& host, bool& modified) {
    TickAccess(state, host);
    HmiAccessPageState& page = state.access_page;
    if (FrameSawInput()) state.access_session.NoteActivity(hmi::SteadyNowNs());
    // A wait of zero only asks whether the result is there and never holds up the frame. valid()
    // has to come first, as waiting on an empty future is undefined. This stands before the return
    // below, so a result is collected with the page closed too.
    if (page.derivation.valid() && page.derivation.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        hmi::ApplyDerivedAccount(state.access_session, page, modified, state.locked_runtime);
    if (!state.login_prompt_requested) {
        page.shown = false;
        return;
    }
    // Filled only on opening or after a configuration change. Doing it every frame would overwrite
    // the number the user is typing.
    if (!page.shown || page.filled_generation != state.access_session.config_generation) {
        page.idle_minutes = std::clamp(state.access_session.Config().idle_minutes, 1, 120);
        page.filled_generation = state.access_session.config_generation;
        page.shown = true;
    }

    ImGui::SetNextWindowSize(ImVec2(720.0f, 620.0f), ImGuiCond_Appearing);
    // The window's close button clears login_prompt_requested, so the next frame leaves at the
    // check above. End is due even when Begin returns false.
    if (!ImGui::Begin(kWindowTitle, &state.login_prompt_requested)) {
        ImGui::End();
        return;
    }
    const bool deriving = page.derivation.valid();
    const bool locked = state.locked_runtime;
    ImGui::TextUnformatted(ShownForDrawing(SessionLine(state.access_session, locked)).c_str());
    WrappedText(
        "只读：查看和停止；操作员：运行与一般写入；工程师：编辑工程和配方；管理员：用户管理。"
        "权限未启用时兼容旧工程。退出登录不停止已授权的运行；不代替PLC安全回路及操作系统的文件权限。");
    // The bounds count bytes, not characters: of Chinese characters at three bytes each in UTF-8,
    // 21 fit into the 64 bytes of a name.
    InputField("用户名", page.login_name, HmiAccessPageState::kMaxNameBytes);
    InputField("密码", page.login_password, HmiAccessPageState::kMaxPasswordBytes, ImGuiInputTextFlags_Password);
    // Login raises login_generation and clears the user, so logging in during a derivation would
    // throw its result away.
    ImGui::BeginDisabled(state.access_session.CheckPending() || deriving);
    if (ImGui::Button("登录")) {
        state.access_session.Login(page.login_name, page.login_password);
        // Login took its own copy of the password, so the field can be wiped at once, whether the
        // attempt was accepted or refused.
        hmi::WipeText(page.login_password);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("退出登录")) state.access_session.Logout();
    WrappedText(state.access_session.status);
    ImGui::Separator();

    // With protection off CurrentRole gives the highest role, so these controls are open in a
    // project that has no accounts yet. The block reaches down to the matching EndDisabled after
    // the delete popup.
    ImGui::BeginDisabled(!state.access_session.HasRole(kHmiRoleAdministrator) || deriving);
    HmiAccessConfig copy = state.access_session.Config();
    ImGui::SetNextItemWidth(100.0f);
    // Clamped as it is edited: 0 becomes 1 and 500 becomes 120.
    if (ImGui::InputInt("自动退出 分钟", &page.idle_minutes)) page.idle_minutes = std::clamp(page.idle_minutes, 1, 120);
    ImGui::SameLine();
    if (ImGui::Button("应用退出时间")) {
        HmiAccessConfig changed = copy;
        changed.idle_minutes = page.idle_minutes;
        if (state.access_session.ApplyConfigChecked(std::move(changed))) {
            modified = true;
            page.message = ChangedMessage("已修改", "，请重新登录并保存工程", locked);
        }
    }
    if (copy.enabled) {
        ImGui::SameLine();
        if (ImGui::Button("关闭权限保护")) ImGui::OpenPopup(kConfirmProtectionOff);
    }
    if (ImGui::BeginPopupModal(kConfirmProtectionOff, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(locked ? "关闭后本次运行中所有人均可运行和写入（不保存到工程）。确定？"
                                      : "关闭后所有人均可编辑和写入。确定？");
        if (ImGui::Button("确认关闭")) {
            HmiAccessConfig changed = copy;
            // Only the switch changes; the accounts stay in the configuration, and storing an
            // account turns protection on again.
            changed.enabled = false;
            if (state.access_session.ApplyConfigChecked(std::move(changed))) modified = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消关闭")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    ImGui::Separator();
    ImGui::TextUnformatted("新增用户 / 重置同名用户（密码至少12字节）");
    InputField("用户名称", page.new_name, HmiAccessPageState::kMaxNameBytes);
    InputField("新密码", page.new_password, HmiAccessPageState::kMaxPasswordBytes, ImGuiInputTextFlags_Password);
    InputField("重复密码", page.repeat_password, HmiAccessPageState::kMaxPasswordBytes, ImGuiInputTextFlags_Password);
    // The first account of a project must be able to administer it.
    if (copy.accounts.empty()) page.role = kHmiRoleAdministrator;
    ImGui::SetNextItemWidth(180.0f);
    ImGui::Combo("角色", &page.role, kRoleItems, IM_ARRAYSIZE(kRoleItems));
    if (ImGui::Button("创建 / 更新用户")) {
        // Only equality is checked here. A password that MakeAccount refuses by throwing shows up
        // as a message once the derivation is collected.
        if (page.new_password != page.repeat_password) {
            page.message = "两次密码不一致";
        } else {
            ImGui::OpenPopup(kConfirmChange);
        }
    }
    if (ImGui::BeginPopupModal(kConfirmChange, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("用户 %s → %s，同名用户会被重置。", ShownForDrawing(page.new_name).c_str(),
                    hmi::RoleName(page.role));
        if (ImGui::Button("确认变更")) {
            // Taken before the thread starts, so that any change from here on is noticed when the
            // result comes back.
            page.derivation_snapshot = {state.access_session.login_generation, state.access_session.Config()};
            std::string password = page.new_password;
            // Runs on its own thread so that the page keeps drawing. The button that opens this
            // popup is disabled during a derivation, so the assignment never replaces a running
            // one, whose release would block until it ended. The lambda is mutable because it
            // zeroes its captured password.
            page.derivation =
                std::async(std::launch::async, [name = page.new_name, password, role = page.role]() mutable {
                    // MakeAccount zeroes its own copy; this one is zeroed on the way out, thrown or not.
                    struct Wipe {
                        std::string& text;
                        ~Wipe() { hmi::ZeroText(text); }
                    } wipe{password};
                    return hmi::MakeAccount(name, password, role);
                });
            // The thread holds its own captured copy, so this one and both fields can be cleared
            // while it works.
            hmi::ZeroText(password);
            hmi::WipeText(page.new_password);
            hmi::WipeText(page.repeat_password);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消变更")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    for (const hmi::Account& account : copy.accounts) {
        // Every row has a button with the same label; the account's name keeps their identifiers
        // apart.
        ImGui::PushID(account.name.c_str());
        ImGui::Text("%s · %s · %s", ShownForDrawing(account.name).c_str(), hmi::RoleName(account.role),
                    account.enabled ? "启用" : "停用");
        ImGui::SameLine();
        if (ImGui::SmallButton("删除")) {
            // Kept in the page state because the popup is answered in a later frame, when this
            // loop variable is gone.
            page.delete_name = account.name;
            // A popup's identifier depends on the identifier stack. Opened before PopID, it would
            // be registered under the account's name, and BeginPopupModal below the loop would not
            // find it.
            ImGui::PopID();
            ImGui::OpenPopup(kConfirmDelete);
        } else {
            ImGui::PopID();
        }
    }
    if (ImGui::BeginPopupModal(kConfirmDelete, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("删除 %s？必须保留至少一名管理员。", ShownForDrawing(page.delete_name).c_str());
        if (ImGui::Button("确认删除")) {
            // Starts from the session's present configuration, not from the copy made earlier in
            // this frame.
            HmiAccessConfig changed = state.access_session.Config();
            std::erase_if(changed.accounts,
                          [&page](const hmi::Account& account) { return account.name == page.delete_name; });
            if (state.access_session.ApplyConfigChecked(std::move(changed))) {
                modified = true;
                page.message = ChangedMessage("用户已删除", "，请重新登录并保存", locked);
            } else {
                page.message = "删除未执行：必须保留有效管理员";
            }
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消删除")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::EndDisabled();

    // Asks the future again instead of using `deriving`, so the notice appears in the very frame
    // that started the work.
    if (page.derivation.valid()) ImGui::TextUnformatted("正在后台生成密码校验数据…");
    if (!page.message.empty()) WrappedText(page.message);
    if (locked) WrappedText("生产运行已锁定：此页的修改不保存到工程，程序关闭后失效。");
    // The locked runtime saves nothing: there the lasting place of the users is the project.
    if (locked)
        WrappedText(
            "要长期修改用户，请在编辑器中修改工程、保存后重新启动生产运行。用户配置只含随机盐和密码派生值，不含明文；"
            "有工程文件写权限的人仍可修改配置，现场需配合操作系统账户与目录权限。");
    else
        WrappedText(
            "用户配置随工程保存，只含随机盐和密码派生值，不保存明文。请保留管理员和工程备份；"
            "有工程文件写权限的人仍可修改配置，现场需配合操作系统账户与目录权限。");
    ImGui::End();
}

}  // namespace hmi
