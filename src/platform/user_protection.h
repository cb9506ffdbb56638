#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Sealed data in place of the Windows data protection calls, AES-256-GCM. On Windows one account
// designs and runs a panel; here the engineer and the operator are two accounts of one machine, so
// a blob is sealed with the machine's production key when this user can read it: a file of root,
// "/etc/rididod/production.key" (RIDIDOD_PRODUCTION_KEY names another), that only root and the
// members of its group may read, made when the package is installed. Otherwise it is sealed with a
// per-user key file "rididod/user-protect.key" in the user's config folder (mode 0600, created by the
// first sealing). A blob opens for the accounts that hold its key and for no other, never on another
// machine, nor after a byte of it or of the key changed.
namespace hmi::platform {

enum class SealingKey { kProduction, kUser };

enum class UnsealOutcome {
    kOpened,
    kMalformed,      // no blob of ours
    kKeyNotHeld,     // this user cannot read the key that sealed it (or there is none here)
    kNotOpenedByIt,  // the key here is not the one that sealed it, or the blob was changed
};

struct Unsealed {
    UnsealOutcome outcome = UnsealOutcome::kMalformed;
    SealingKey key = SealingKey::kUser;
    explicit operator bool() const { return outcome == UnsealOutcome::kOpened; }
};

// The production key file this machine uses.
std::filesystem::path ProductionKeyFile();

// Appends nothing on failure; `blob` holds the sealed bytes on success.
bool ProtectForCurrentUser(std::string_view plain, std::string& blob);
// `plain` is emptied first and holds the opened bytes on success only.
Unsealed UnprotectForCurrentUser(std::string_view blob, std::string& plain);

// Why a blob did not open, which kind of key sealed it and what to do, for the operator.
std::string UnsealRefusal(const Unsealed& unsealed);

}  // namespace hmi::platform
