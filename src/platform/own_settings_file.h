#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_folder.h"

// What the programs read back of their own keeping (settings, layouts, remembered projects,
// unsaved copies) can choose what production runs: it is taken only from a file of this user in a
// folder no other user can change, so nothing another user wrote is ever read as the user's own.
namespace hmi::platform {

enum class OwnSettingsRead { kRead, kMissing, kRefused };

// Why a folder holding such files is not one only this user can change, in words; empty when it is.
std::string SettingsFolderProblem(const HeldFolder& folder);

// Why the entry `name` of such a folder is not this user's own regular file that no other user may
// write, in words; empty when it is or when nothing has the name.
std::string SettingsEntryProblem(const HeldFolder& folder, const std::string& name);

// Reads `file` whole (at most `max_bytes`) when it is this user's own regular file that no one else
// may write, reached without a link, in a folder this user owns and no one else may write. Missing: nothing read, no
// refusal. Refused: `refusal` says in words why the file there was not read.
OwnSettingsRead ReadOwnSettingsFile(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                    std::vector<char>& bytes, std::string& refusal);

// Replaces `file` whole with `bytes`, a file of this user's alone (0600 whatever the umask), when
// its folder is one only this user can change: what another user left at the name is replaced,
// never written through. False with `refusal` in words when nothing was written.
bool WriteOwnSettingsFile(const std::filesystem::path& file, std::string_view bytes, std::string& refusal);

}  // namespace hmi::platform
