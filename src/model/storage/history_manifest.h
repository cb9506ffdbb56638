#pragma once

#include <filesystem>
#include <string>

inline constexpr const char* kHistoryManifestName = "manifest.txt";

// The manifest of a version of `project_file`: what it is and which file it came from.
std::string HistoryManifestText(const std::filesystem::path& project_file);
