#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The copies of projects kept in the data folder's "unsaved-projects" since the user was last
// told of them, oldest first, with the newest one's write time in seconds since 1970.
struct UnsavedCopies {
    std::vector<std::filesystem::path> copies;
    std::int64_t newest = 0;
};

// The project files there written after `told_until`; a folder that cannot be read has none.
UnsavedCopies FindUnsavedCopies(const std::filesystem::path& data_folder, std::int64_t told_until);

// What a start tells of them: that changes were kept as a copy, where each is, and how to open it
// and save it where it belongs; empty when there are none.
std::string UnsavedCopiesNotice(const std::vector<std::filesystem::path>& copies);
