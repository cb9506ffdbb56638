#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "model/records/access_config.h"

// The users and permissions page: its fields and the one account derivation it may run.
struct HmiAccessPageState {
    static constexpr std::size_t kMaxNameBytes = 64;
    static constexpr std::size_t kMaxPasswordBytes = 128;
    std::string login_name;
    std::string login_password;
    std::string new_name;
    std::string new_password;
    std::string repeat_password;
    int role = 3;
    int idle_minutes = 10;
    // The field shows the project's setting: it is filled when the page opens and whenever the
    // session's configuration changes (another project, an applied change).
    bool shown = false;
    std::uint64_t filled_generation = 0;
    std::string message;
    std::string delete_name;
    std::future<hmi::Account> derivation;

    // What the session was when the derivation started; the result applies only to that.
    struct Snapshot {
        std::uint64_t login_generation = 0;
        HmiAccessConfig config;
    } derivation_snapshot;
};

namespace hmi {

struct AccessSession;

// Applies a finished account derivation to the session when nothing changed since it started
// and the session is still an administrator's; the page's message says what happened, and
// whether the change can be saved (`locked`: a locked runtime never saves).
void ApplyDerivedAccount(AccessSession& session, HmiAccessPageState& page, bool& modified, bool locked);

}  // namespace hmi
