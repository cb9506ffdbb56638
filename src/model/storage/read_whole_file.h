#pragma once

#include <filesystem>
#include <vector>

// Reads a whole file of at most 32 MiB into `bytes`. False when its size cannot be read, it is
// larger than that, or the read fails; `bytes` is left untouched when the size check refuses.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<char>& bytes);
