#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/held_folder.h"

// Durable commits of finished files and folders. Each function returns false and fills error with
// the system's text when the commit did not happen; the target is then exactly as it was before.
// True with a non-empty error: the commit happened, but forcing the folder entry to disk failed.
namespace hmi::platform {

// Writes bytes to a temporary file beside target, forces it to disk and moves it over target
// (replacing it whole), then forces the folder entry to disk. On failure the temporary file is
// removed and an existing target keeps its old content.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes, std::string& error);

// The same for the file `name` of a held folder.
bool WriteFileReplacing(const HeldFolder& folder, const std::string& name, std::string_view bytes, std::string& error);

// The same, the file given exactly the permission bits `mode` whatever the umask.
bool WriteFileReplacing(const HeldFolder& folder, const std::string& name, std::string_view bytes, std::string& error,
                        unsigned mode);

// Moves a finished file over target (replacing it), then forces the folder entry to disk.
// source must lie in target's folder; it is forced to disk before the move.
bool CommitReplacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

// Gives a finished file or folder the name target only when nothing of that name exists (not even
// an empty folder or a symbolic link); then forces the folder entry to disk. Both names must lie on
// one file system.
bool CommitWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::string& error);

}  // namespace hmi::platform
