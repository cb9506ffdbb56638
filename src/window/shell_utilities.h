#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The text unchanged when every character is ASCII (127 or below), else the empty text.
std::string ToAsciiString(std::string_view utf8);

// True only when both paths name the same existing file-system object; any error gives false.
bool IsSameFile(const std::filesystem::path& first, const std::filesystem::path& second);
