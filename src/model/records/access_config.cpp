/*
 * Decides whether an access configuration as a whole may be used, from its limits down to the text
 * format of each account.
 */
#include "model/records/access_config.h"

#include <algorithm>
#include <unordered_set>

#include "model/records/enumerations.h"

namespace {

bool IsLowerHexOfLength(const std::string& text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool IsAccountName(const std::string& name) {
    // The length counts bytes, not characters. The cast matters where char is signed: UTF-8 bytes
    // from 0x80 up would be negative, fall below 32 and be refused.
    return !name.empty() && name.size() <= 64 && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

}  // namespace

bool HmiAccessConfig::IsValid() const {
    if (idle_minutes < 1 || idle_minutes > 120) return false;
    if (accounts.size() > static_cast<std::size_t>(kMaxAccounts)) return false;
    std::unordered_set<std::string> names;
    bool has_administrator = false;
    for (const hmi::Account& account : accounts) {
        if (!IsAccountName(account.name) || !names.insert(account.name).second) return false;
        if (account.role < kHmiRoleReadOnly || account.role > kHmiRoleAdministrator) return false;
        if (!IsLowerHexOfLength(account.salt, 32) || !IsLowerHexOfLength(account.digest, 64)) return false;
        if (account.enabled && account.role == kHmiRoleAdministrator) has_administrator = true;
    }
    // Accounts are checked even while login is off; only the need for an administrator is dropped.
    // A disabled administrator does not count, since nobody could then log in to manage the
    // project.
    return !enabled || has_administrator;
}
