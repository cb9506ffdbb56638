#include "runtime/access_session.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace hmi {
namespace {

constexpr std::int64_t kNanosecondsPerMinute = 60'000'000'000;

}  // namespace

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int AccessSession::CurrentRole(std::int64_t now) const {
    if (!enabled) return 3;
    if (now - last_activity >= static_cast<std::int64_t>(idle_minutes) * kNanosecondsPerMinute) return 0;
    for (const hmi::Account& account : accounts) {
        if (account.enabled && account.name == user) return account.role;
    }
    return 0;
}

bool AccessSession::HasRole(int minimum) const {
    if (minimum < 0 || minimum > 3) return false;
    return CurrentRole() >= minimum;
}

void AccessSession::ApplyConfig(HmiAccessConfig config) {
    if (!config.IsValid()) throw std::runtime_error("用户权限配置无效");
    static_cast<HmiAccessConfig&>(*this) = std::move(config);
    Logout();
    failures = 0;
    locked_until = 0;
}

void AccessSession::Logout() {
    user.clear();
    pending_user.clear();
    ++login_generation;
    status = "已退出登录，现有自动运行不因退出而停止";
}

}  // namespace hmi
