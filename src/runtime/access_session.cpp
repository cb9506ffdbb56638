/*
 * Keeps who is logged in and decides what that user may do. Login starts the password check on
 * another thread, and Poll collects the verdict and also ends idle sessions, so it has to be
 * called regularly. login_generation ties the two together: each login, logout or expiry raises
 * it, and a verdict from an older generation is ignored. Replacing the configuration always logs
 * out.
 */
#include "runtime/access_session.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "runtime/password_key.h"

namespace hmi {
namespace {

constexpr std::int64_t kNanosecondsPerMinute = 60'000'000'000;

// An unknown name is checked against this account, so that it costs the same derivation.
Account PlaceholderAccount() {
    Account account;
    account.name = "-";
    account.salt = std::string(32, '0');
    account.digest = std::string(64, '0');
    account.role = 1;
    account.enabled = true;
    return account;
}

}  // namespace

// Worked out anew on each call, so idle time counts even before Poll has cleared the user. With
// idle_minutes at 10 the role drops to 0 once exactly 600 seconds have passed. A user whose
// account is gone or disabled has role 0 too.
int AccessSession::CurrentRole(std::int64_t now) const {
    if (!enabled) return 3;
    if (now - last_activity >= static_cast<std::int64_t>(idle_minutes) * kNanosecondsPerMinute) return 0;
    for (const hmi::Account& account : accounts) {
        if (account.enabled && account.name == user) return account.role;
    }
    return 0;
}

bool AccessSession::HasRole(int minimum) const { return HasRole(minimum, SteadyNowNs()); }

bool AccessSession::HasRole(int minimum, std::int64_t now) const {
    // A minimum outside 0 to 3 is refused even with protection off.
    if (minimum < 0 || minimum > 3) return false;
    return CurrentRole(now) >= minimum;
}

void AccessSession::NoteActivity(std::int64_t now) {
    // Polling comes first, so that input arriving after the idle limit ends the session instead of
    // renewing it.
    Poll(now);
    if (!user.empty()) last_activity = now;
}

void AccessSession::Poll(std::int64_t now) {
    if (check.valid() && check.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const bool accepted = check.get();
        // A login at generation 5 followed by a logout makes 6: the verdict then neither logs in
        // nor counts as a failure.
        if (check_generation == login_generation) {
            if (accepted) {
                user = pending_user;
                last_activity = now;
                failures = 0;
                status = "登录成功";
            } else {
                if (++failures >= kFailuresBeforeLock) {
                    locked_until = now + kLockNs;
                    // Counting starts afresh after the lock.
                    failures = 0;
                }
                status = "用户名或密码错误；连续5次失败锁定60秒";
            }
        }
        pending_user.clear();
    }
    if (!user.empty() && now - last_activity >= static_cast<std::int64_t>(idle_minutes) * kNanosecondsPerMinute) {
        user.clear();
        pending_user.clear();
        ++login_generation;
        status = "长时间未操作，已自动退出";
    }
}

bool AccessSession::Login(std::string name, std::string password, std::int64_t now) {
    if (check.valid() || now < locked_until) {
        // A refused attempt still zeroes its copy of the password.
        ZeroText(password);
        status = "请等待当前校验或60秒锁定期结束";
        return false;
    }
    // The old user is out before the check begins, so a failed login leaves nobody logged in.
    user.clear();
    ++login_generation;
    pending_user = name;
    check_generation = login_generation;
    Account copy = PlaceholderAccount();
    bool matched = false;
    for (const Account& account : accounts) {
        if (account.enabled && account.name == name) {
            copy = account;
            matched = true;
            break;
        }
    }
    // Copies, not moves: a moved short string leaves its bytes behind in the source.
    check = std::async(std::launch::async, [copy = std::move(copy), secret = password, matched]() mutable {
        bool verified = false;
        try {
            verified = VerifyPassword(copy, secret);
        } catch (...) {
            // An exception counts as a wrong password; let out, it would be thrown again by get()
            // in Poll.
            verified = false;
        }
        ZeroText(secret);
        // Without a matching enabled account the answer is no, whatever the derivation gave.
        return verified && matched;
    });
    ZeroText(password);
    status = "正在校验";
    return true;
}

void AccessSession::ApplyConfig(HmiAccessConfig config) {
    if (!config.IsValid()) throw std::runtime_error("用户权限配置无效");
    // Assigns only the configuration part of the session; the login state is reset separately
    // below.
    static_cast<HmiAccessConfig&>(*this) = std::move(config);
    ++config_generation;
    Logout();
    failures = 0;
    locked_until = 0;
}

bool AccessSession::ApplyConfigChecked(HmiAccessConfig config, std::int64_t now) {
    // Needs role 3 only while protection is on. Unlike ApplyConfig, this leaves the failure count
    // and a running lock alone.
    if (enabled && CurrentRole(now) != 3) return false;
    if (!config.IsValid()) return false;
    static_cast<HmiAccessConfig&>(*this) = std::move(config);
    ++config_generation;
    Logout();
    return true;
}

void AccessSession::Logout() {
    user.clear();
    pending_user.clear();
    // A check still running is not stopped; its verdict is now outdated, and a new login must wait
    // until Poll has collected it.
    ++login_generation;
    status = "已退出登录，现有自动运行不因退出而停止";
}

}  // namespace hmi
