#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/held_folder.h"

// Copies every referenced image into the asset folder beside `project_file` under the SHA-256 of
// its bytes and its lower-cased extension, write-once, and fills `rewrites` with the reference to
// store for each model reference ("" maps to ""). Relative references are resolved against
// `base_folder`. False with `message` set when an image is refused; file-system failures, an
// invalid UTF-8 reference and a rejected SVG leave as exceptions.
bool SyncProjectAssets(const std::vector<std::string>& references, const std::filesystem::path& base_folder,
                       const std::filesystem::path& project_file,
                       std::unordered_map<std::string, std::string>& rewrites, std::string& message);

// The same for the project file `project_name` of the held `project_folder`, whose pictures take
// `project_permissions` (the bits of the user's own project file; the umask's when unset).
bool SyncProjectAssets(const std::vector<std::string>& references, const std::filesystem::path& base_folder,
                       const hmi::platform::HeldFolder& project_folder, const std::string& project_name,
                       const std::optional<unsigned>& project_permissions,
                       std::unordered_map<std::string, std::string>& rewrites, std::string& message);

// The reference a save of `project_file` stores for an image whose asset file is named
// `asset_name`: the asset folder's name, "/", and that name.
std::string StoredAssetReference(const std::filesystem::path& project_file, const std::string& asset_name);

// The reference table a save of `project_file` would fill, worked out without reading any image:
// each reference maps to the stored reference of its asset, the digest's 64 digits standing in
// for a digest of the same length. A reference the save would refuse maps to itself.
std::unordered_map<std::string, std::string> MeasuredAssetReferences(const std::vector<std::string>& references,
                                                                     const std::filesystem::path& base_folder,
                                                                     const std::filesystem::path& project_file);

// The most bytes the JSON text of any stored reference takes, whatever the project file is
// called: an asset folder's name is one file name of at most 255 bytes, each escaped to at most
// six, then "/", the digest and the longest extension ".jpeg", in quotes.
inline constexpr std::size_t kStoredReferenceTextBytesAtMost = 6 * 255 + 1 + 64 + 5 + 2;
