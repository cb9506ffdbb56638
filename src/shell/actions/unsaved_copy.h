#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "shell/actions/save_actions.h"

// Where a copy of a project goes whose changes could not be saved in the usual way: the data
// folder's "unsaved-projects", named after the project (or "未命名") and the local time, never
// the name of a file already there.
std::filesystem::path UnsavedCopyPath(const std::filesystem::path& data_folder, const std::filesystem::path& project,
                                      std::time_t now);

// True for a file in the data folder's "unsaved-projects" (at any depth, by any spelling of the
// path): such a copy is never the file a save writes into, as the data folder is no project's home.
bool IsUnsavedCopy(const std::filesystem::path& data_folder, const std::filesystem::path& file);

// Writes the open project with `write` to such a copy, never over the project itself, and tells
// where it went, or why nothing could be kept, on standard error and in the log; `why` says
// what prevented the usual save. True when the copy was written.
bool KeepUnsavedCopy(const ProjectWriter& write, const std::filesystem::path& data_folder,
                     const std::filesystem::path& project, const std::string& why);
