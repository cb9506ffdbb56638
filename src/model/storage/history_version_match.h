#pragma once

#include <filesystem>

// True when `version_folder` already holds exactly what a new version of `project_file` would
// hold: the project file, the manifest and the asset folder's files, all byte for byte and
// nothing more. Any doubt (an unreadable file, a link among the assets) answers false.
bool HistoryVersionMatchesProject(const std::filesystem::path& version_folder,
                                  const std::filesystem::path& project_file);
