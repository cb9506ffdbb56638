#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/held_folder.h"

// The one rule by which the page, the check and the runtime snapshot read a project's picture. It is taken
// when it is a regular file reached without a link, owned by the user or by the project file's owner, that no
// one else may write, in folders that only the system, the user or that owner can change, and, for a stored
// picture (named by the digest of its bytes), when its bytes still match that digest. Reading changes nothing
// of the project: no mode, no folder, no file.

enum class ProjectPictureStatus { kRead, kAbsent, kUntrusted, kTooLarge, kNotRead, kNotItsDigest };

struct ProjectPictureRead {
    ProjectPictureStatus status = ProjectPictureStatus::kUntrusted;
    std::uintmax_t size = 0;
    std::string bytes;  // the whole file when read
};

// Whether `name` is that of a stored picture: 64 hexadecimal digits, in either case (a package
// made elsewhere may write capitals), and an image extension.
bool IsContentAddressedName(const std::string& name);
// Whether bytes read under `name` may stand under it: any bytes for a name that is no digest.
bool MatchesContentAddress(const std::string& name, const std::vector<char>& bytes);
// The digest a stored picture's name stands for, in lower case; empty for any other name.
std::string ContentAddressOf(const std::string& name);

// The picture at `picture` (where a reference of the project file `project_file` leads): below the
// project's folder the way is walked from there, elsewhere from the root.
ProjectPictureRead ReadProjectPicture(const std::filesystem::path& project_file, const std::filesystem::path& picture,
                                      std::uintmax_t max_bytes);
// The same below the held project folder through `steps`, for a project file of `project_owner`.
ProjectPictureRead ReadProjectPictureBelow(const hmi::platform::HeldFolder& project_folder, unsigned project_owner,
                                           const std::vector<std::string>& steps, std::uintmax_t max_bytes);

// Why a picture was not taken, naming `reference`, in the words of the check and the snapshot.
std::string ProjectPictureRefusal(ProjectPictureStatus status, const std::string& reference);
