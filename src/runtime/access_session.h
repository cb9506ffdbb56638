#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "comm/steady_time.h"
#include "model/records/all_records.h"

namespace hmi {

// The login state of one application object; the project's access configuration is its
// first part. HasRole is the one permission check of the system. GUI thread only: the password
// check runs on a background task that Poll collects without waiting.
struct AccessSession : HmiAccessConfig {
    static constexpr int kFailuresBeforeLock = 5;
    static constexpr std::int64_t kLockNs = 60'000'000'000;

    std::string user;
    std::string status;
    std::string pending_user;
    std::int64_t last_activity = SteadyNowNs();
    std::int64_t locked_until = 0;
    int failures = 0;
    std::future<bool> check;
    std::uint64_t login_generation = 0;
    std::uint64_t check_generation = 0;
    // Counts replacements of the configuration (another project, an applied change).
    std::uint64_t config_generation = 0;

    int CurrentRole(std::int64_t now) const;
    int CurrentRole() const { return CurrentRole(SteadyNowNs()); }
    bool HasRole(int minimum) const;
    bool HasRole(int minimum, std::int64_t now) const;

    // User input seen: keeps a logged-in session from its idle logout.
    void NoteActivity(std::int64_t now);
    // Collects a finished login check and applies the idle logout.
    void Poll(std::int64_t now);
    // Starts a background check of the password; false (and a status) while a check is pending
    // or the login is locked. The password is zeroed in every case.
    bool Login(std::string name, std::string password, std::int64_t now = SteadyNowNs());
    bool CheckPending() const { return check.valid(); }

    // Replaces the configuration without a permission check and logs the user out; throws
    // std::runtime_error "用户权限配置无效" and changes nothing for an invalid configuration.
    void ApplyConfig(HmiAccessConfig config);
    // The users page's replacement: only an active administrator may change a configuration
    // that requires login, and only to a valid one.
    bool ApplyConfigChecked(HmiAccessConfig config, std::int64_t now = SteadyNowNs());
    void Logout();

    const HmiAccessConfig& Config() const { return *this; }
};

}  // namespace hmi
