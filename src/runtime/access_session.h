#pragma once

#include <cstdint>
#include <string>

#include "model/records/all_records.h"

namespace hmi {

// Steady-clock nanoseconds, the one clock of the access session.
std::int64_t SteadyNowNs();

// The login state of one application object; the project's access configuration is its
// first part. HasRole is the one permission check of the system.
struct AccessSession : HmiAccessConfig {
    std::string user;
    std::string status;
    std::string pending_user;
    std::int64_t last_activity = SteadyNowNs();
    std::int64_t locked_until = 0;
    int failures = 0;
    std::uint64_t login_generation = 0;
    std::uint64_t check_generation = 0;

    int CurrentRole(std::int64_t now) const;
    int CurrentRole() const { return CurrentRole(SteadyNowNs()); }
    bool HasRole(int minimum) const;

    // Replaces the configuration without a permission check and logs the user out; throws
    // std::runtime_error "用户权限配置无效" and changes nothing for an invalid configuration.
    void ApplyConfig(HmiAccessConfig config);
    void Logout();
};

}  // namespace hmi
