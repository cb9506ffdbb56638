#pragma once

#include <cstddef>
#include <string>

namespace hmi {

// Overwrites a typed password before it is let go, so it lingers in no freed memory.
void WipeTypedPassword(std::string& typed);

// The rows of a credential whose password is kept sealed for this machine: a field for a new
// password, sealed into `sealed` on Enter and then wiped, and "清除凭据", which clears `user` and
// `sealed`. True when either changed.
bool SealedPasswordRows(const char* field_id, std::string& typed, std::size_t max_bytes, std::string& user,
                        std::string& sealed);

}  // namespace hmi
