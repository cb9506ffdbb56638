#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

// Copies one hostile or valid package, as the crafting script beside these tests wrote it once
// per test run, to `zip`.
inline void CraftPackage(const std::string& kind, const std::filesystem::path& zip)
{
    static const TempFolder crafted("rididod-packages");
    static const bool written = [] {
        const std::string command = std::string("python3 '") + RIDIDOD_SOURCE_DIR +
                                    "/tests/exchange/hostile_packages.py' '" + crafted.path().string() + "'";
        return std::system(command.c_str()) == 0;
    }();
    if (!written) throw std::runtime_error("crafting the packages failed");
    std::filesystem::copy_file(crafted.path() / (kind + ".zip"), zip);
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every path below root, links not followed.
inline std::set<std::string> TreeOf(const std::filesystem::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().lexically_relative(root).generic_string());
    return paths;
}

// A stand-in tar tool: a shell script with the given body.
inline std::filesystem::path WriteScript(const std::filesystem::path& file, const std::string& body)
{
    WriteBytes(file, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}
