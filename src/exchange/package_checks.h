#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// What an imported package must pass before and after it is unpacked.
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

// False as soon as the files below staging exceed the count or size limit; it tolerates files
// coming and going, so it can watch a running extraction.
bool ExtractedTreeWithinLimits(const std::filesystem::path& staging);

}  // namespace hmi::exchange
