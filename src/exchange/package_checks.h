#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/project_io/project_file_limits.h"
#include "model/storage/asset_limits.h"

// What an imported package must pass before and after it is unpacked.
namespace hmi::exchange {

// Limits of a package and of its unpacked tree. Whatever a save can write fits: the most images
// an asset folder takes, the project file and the manifest, and the folder entry in the listing.
inline constexpr std::uintmax_t kMaxPackageZipBytes = 314572800;
inline constexpr int kMaxListedImages = static_cast<int>(kMaxAssetFolderFiles);
inline constexpr int kMaxExtractedFiles = kMaxListedImages + 2;
inline constexpr int kMaxListingLines = kMaxExtractedFiles + 1;
inline constexpr std::uintmax_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::uintmax_t kMaxExtractedBytes = kMaxAssetFolderBytes + kMaxProjectFileBytes + kMaxManifestBytes;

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
