#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/exchange_host.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

// The program's own project side of an export or import.
inline const AppPackageProjectHost kProjects;

// A run of these tests as another user cannot read the crafting script beside the sources: the
// run that starts it hands down the folder it crafted.
inline constexpr const char* kCraftedPackagesVariable = "RIDIDOD_CRAFTED_PACKAGES";

// The hostile and valid packages, as the crafting script beside these tests writes them once per
// test run, in a folder every user may read.
inline const std::filesystem::path& CraftedPackages() {
    static const TempFolder crafted("rididod-packages");
    static const std::filesystem::path folder = [] {
        if (const char* handed = std::getenv(kCraftedPackagesVariable)) return std::filesystem::path(handed);
        const std::string command = std::string("python3 '") + RIDIDOD_SOURCE_DIR +
                                    "/tests/exchange/hostile_packages.py' '" + crafted.path().string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("crafting the packages failed");
        std::filesystem::permissions(crafted.path(),
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        return crafted.path();
    }();
    return folder;
}

// Copies one crafted package to `zip`.
inline void CraftPackage(const std::string& kind, const std::filesystem::path& zip) {
    std::filesystem::copy_file(CraftedPackages() / (kind + ".zip"), zip);
}

// A stand-in tar tool: a shell script with the given body.
inline std::filesystem::path WriteScript(const std::filesystem::path& file, const std::string& body) {
    WriteText(file, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}
