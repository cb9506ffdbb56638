#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

// Every path below `root`, relative to it, links not followed: a tree to compare before and
// after an operation, or with the names it should hold.
inline std::set<std::string> TreeOf(const std::filesystem::path& root) {
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().lexically_relative(root).generic_string());
    return paths;
}

// Every object below `root` (links not followed) by its path relative to `root`, as
// "owner:mode" with ":bytes" after it for a file this user may read. The mode keeps the type
// bits, so a file put where a link or a folder stood shows.
inline std::map<std::string, std::string> ObjectsBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> objects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        std::string what = std::to_string(info.st_uid) + ":" + std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode) && ::access(entry.path().c_str(), R_OK) == 0) {
            std::ifstream file(entry.path(), std::ios::binary);
            what += ":" + std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        objects[entry.path().lexically_relative(root).generic_string()] = what;
    }
    return objects;
}
