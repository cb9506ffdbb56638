#pragma once

#include <filesystem>
#include <string>

// Keeps the current state of `project_file` (the file, its asset folder and a manifest) as a new
// version in the history folder beside it, then removes the oldest versions beyond `keep`
// (clamped to 1..50). When the newest version already holds exactly that state, no duplicate is
// made. False with a message when no complete version exists afterwards or pruning failed; a
// failed build never leaves a partial version or temporary folder behind.
bool CreateProjectHistoryVersion(const std::filesystem::path& project_file, int keep, std::string& message);
