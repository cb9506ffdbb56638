#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Reads a picture file whose size was looked at before: false when it cannot be read or no longer
// has exactly that size (it changed meanwhile).
bool ReadPictureFile(const std::filesystem::path& path, std::uintmax_t size, std::string& bytes);
