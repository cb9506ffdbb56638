#pragma once

#include <filesystem>
#include <string>

// The path's text in UTF-8 with every "\" turned into "/". Throws std::system_error when the
// path's bytes are not valid UTF-8.
std::string PathToUtf8(const std::filesystem::path& path);

// One file or folder name in UTF-8, exactly as it is: here "\" is an ordinary character of a
// name, and turning it into "/" would name something else. Throws std::system_error when the
// name's bytes are not valid UTF-8.
std::string FileNameToUtf8(const std::filesystem::path& name);

// A path from UTF-8 text. Throws std::system_error when the text is not valid UTF-8.
std::filesystem::path PathFromUtf8(const std::string& text);
