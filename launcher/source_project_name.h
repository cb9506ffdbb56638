#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::uintmax_t kMaxProjectInfoBytes = 65536;
inline constexpr std::size_t kMaxDisplayNameBytes = 1023;

// The code points of strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF); empty
// for empty or invalid input.
std::wstring Utf8ToWide(std::string_view bytes);

// The display name of a source project: the string member "sourceProjectName" of the file
// "PROJECT-INFO.json" beside it, read by the rule the project file is read by for production on the
// account of `project_owner`, else the project's file name. Never fails.
std::string ReadSourceProjectName(const std::filesystem::path& source, unsigned project_owner);
