#pragma once

#include <filesystem>
#include <string>

#include "platform/held_folder.h"
#include "platform/own_file.h"

// Keeps the current state of `project_file` (the file, its asset folder and a manifest) as a new
// version in the history folder beside it, then removes the oldest versions beyond `keep`
// (clamped to 1..50). When the newest version already holds exactly that state, no duplicate is
// made. False with a message when no complete version exists afterwards or pruning failed; a
// failed build never leaves a partial version or temporary folder behind.
bool CreateProjectHistoryVersion(const std::filesystem::path& project_file, int keep, std::string& message);

// The same for the file `project_name` of the held `project_folder`, open as `project` (refused
// with its reason unless it opened): what was checked is what is copied, and every step runs below
// that descriptor, so it needs no path that leads to the folder.
bool CreateProjectHistoryVersion(const hmi::platform::HeldFolder& project_folder, const std::string& project_name,
                                 const hmi::platform::OwnFile& project, int keep, std::string& message);

// Why the project file did not open as one of this user's regular files, from its error().
std::string ProjectFileProblem(int error);
