#pragma once

#include <string>
#include <vector>

namespace hmi {

// One user account; the digest is the PBKDF2 key derived from the password.
struct Account {
    std::string name;
    std::string salt;
    std::string digest;
    int role = 0;
    bool enabled = true;

    bool operator==(const Account&) const = default;
};

}  // namespace hmi

struct HmiAccessConfig {
    static constexpr int kMaxAccounts = 64;

    bool enabled = false;
    int idle_minutes = 10;
    std::vector<hmi::Account> accounts;

    // idle 1..120 minutes, at most 64 accounts with unique printable names of 1..64 bytes, roles
    // 0..3, 32-digit salts and 64-digit digests in lower-case hex, and while login is required at
    // least one enabled administrator.
    bool IsValid() const;

    bool operator==(const HmiAccessConfig&) const = default;
};
