#pragma once

#include <filesystem>
#include <string>

#include "exchange/package_tools.h"

// Importing a migration package from another machine: nothing is unpacked before tar's listing
// of it passed, nothing outside a private staging folder is written, no link is followed, and the
// destination comes into being only by one rename, complete and verified.
namespace hmi::exchange {

// Limits of a package and of its unpacked tree.
inline constexpr std::uintmax_t kMaxPackageZipBytes = 314572800;
inline constexpr int kMaxListingLines = 258;
inline constexpr int kMaxListedImages = 256;
inline constexpr int kMaxExtractedFiles = 257;
inline constexpr std::uintmax_t kMaxExtractedBytes = 270532608;

// Checks tar's listing of a package: every name passes the entry rule, none repeats (also not in
// another letter case), the counts stay within the limits and "project.hmi" is there.
bool CheckPackageListing(const std::filesystem::path& listing, std::string& message);

// Checks the unpacked tree: no link of either kind, nothing but folders and regular files, every
// file's name passes the entry rule, the counts and sizes stay within the limits, and the project
// file is there.
bool CheckExtractedPackage(const std::filesystem::path& staging, std::string& message);

// The import job: the package `zip` into the new folder `destination`. Empty on success, else the
// user's message.
std::string ImportPackageTask(const PackageTools& tools, std::filesystem::path zip,
                              std::filesystem::path destination);

}  // namespace hmi::exchange
