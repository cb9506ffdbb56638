#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "exchange/package_manifest.h"

// Writes one hostile or valid package with the crafting script beside these tests.
inline void CraftPackage(const std::string& kind, const std::filesystem::path& zip)
{
    const std::string command = std::string("python3 '") + RIDIDOD_SOURCE_DIR +
                                "/tests/exchange/hostile_packages.py' " + kind + " '" + zip.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("crafting failed: " + kind);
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
