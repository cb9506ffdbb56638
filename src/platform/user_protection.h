#pragma once

#include <string>
#include <string_view>

// Data bound to the current user, in place of the Windows data protection calls: AES-256-GCM
// under a per-user key file "rididod/user-protect.key" in the user's config folder (mode 0600,
// created by the first protection). A blob made by one user does not open for another, nor
// after a byte of it or the key file changed.
namespace hmi::platform {

// Appends nothing on failure; `blob` holds the sealed bytes on success.
bool ProtectForCurrentUser(std::string_view plain, std::string& blob);
// `plain` is emptied first and holds the opened bytes on success only.
bool UnprotectForCurrentUser(std::string_view blob, std::string& plain);

}  // namespace hmi::platform
