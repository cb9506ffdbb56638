#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What a migration package may hold and the manifest of SHA-256 digests that travels inside it.
// Names are relative to the package root, "/"-separated, UTF-8.
namespace hmi::exchange {

inline constexpr std::string_view kPackageProjectName = "project.hmi";
inline constexpr std::string_view kPackageManifestName = "manifest.sha256";
inline constexpr std::string_view kPackageAssetFolderName = "project.assets";

// SHA-256 of a regular file's bytes as 64 lower-case hexadecimal digits; empty when the file
// cannot be opened (a link, a device or a pipe is not opened) or read to its end.
std::string Sha256FileHex(const std::filesystem::path& file);

// Exactly 64 hexadecimal digits of either case.
bool IsSha256Hex(std::string_view text);

// The entry rule: "project.hmi", "manifest.sha256", "project.assets/" and images named by their
// digest directly inside "project.assets/". The flags say which of the two kinds a name is.
bool IsAllowedPackageEntry(std::string_view name, bool& is_project, bool& is_asset);

// The entry name of `file` below `root` ("/" separators); both are taken as they are, without
// resolving links.
std::string PackageEntryName(const std::filesystem::path& root, const std::filesystem::path& file);

// Writes "manifest.sha256" into the package root, listing every other regular file with its
// digest. False with the user's message.
bool WritePackageManifest(const std::filesystem::path& root, std::string& message);

// Checks an unpacked package against its manifest: every listed file has its digest, nothing is
// listed twice, and no file is left out. A package without manifest passes. False with the user's
// message.
bool VerifyPackageManifest(const std::filesystem::path& root, std::string& message);

// Whether every stored picture below `root` holds the bytes its name stands for, with or without a
// manifest; false with `message` naming the first that does not.
bool VerifyPackagePictures(const std::filesystem::path& root, std::string& message);

}  // namespace hmi::exchange
