#pragma once

#include <filesystem>
#include <vector>

inline constexpr std::size_t kRecentProjectLimit = 5;

// Two project paths name the same project when they match element by element: "/" and "\" are the
// same separator, a run of separators counts as one, letters are compared exactly.
bool IsSameProjectPath(const std::filesystem::path& a, const std::filesystem::path& b);

// [Project] Recent0..Recent4: the non-empty values in key order, newest first.
std::vector<std::filesystem::path> ReadRecentProjects(const std::filesystem::path& settings_file);
// [Project] Last: the project to open when neither --new nor --project was given (may be empty).
std::filesystem::path ReadLastProject(const std::filesystem::path& settings_file);

// Puts project at the head of the list (removing other spellings of it), keeps five entries and
// writes "Last" and all five "Recent" keys (positions beyond the list as empty values) in one
// replacement of the file, only when one of them changed. False when the file could not be
// written (reported once, see settings_write_report.h); the list in memory is updated anyway.
bool RememberRecentProject(std::vector<std::filesystem::path>& recent, const std::filesystem::path& settings_file,
                           const std::filesystem::path& project);
