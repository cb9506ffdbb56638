#pragma once

#include <filesystem>

// Folders kept beside a project file, named after its stem (the file name without its last
// extension: line1.hmi.json gives line1.hmi).
std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file);
std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file);
