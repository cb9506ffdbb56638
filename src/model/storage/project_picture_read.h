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
    unsigned mode = 0;  // the file's permission bits when read
    // For kUntrusted: the file or folder that failed the rule, why, and what to do.
    std::string problem;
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
// The same from the held folder `start` (at `start_path`, which names places in a refusal) through
// `steps`, for a project file of `project_owner`.
ProjectPictureRead ReadProjectPictureBelow(const hmi::platform::HeldFolder& start,
                                           const std::filesystem::path& start_path, unsigned project_owner,
                                           const std::vector<std::string>& steps, std::uintmax_t max_bytes);

// The project file itself by the same rule, from the root, where the links of the path given lead:
// production reads it on the account of `project_owner` (the account the launcher remembers, or
// the file's owner when it is first chosen).
ProjectPictureRead ReadProjectFileByRule(const std::filesystem::path& project_file, unsigned project_owner,
                                         std::uintmax_t max_bytes);
// The names of `project_file` below the root, for a walk from there.
std::vector<std::string> StepsFromRoot(const std::filesystem::path& project_file);

// Why a picture was not taken, naming `reference`, in the words of the check and the snapshot.
std::string ProjectPictureRefusal(ProjectPictureStatus status, const std::string& reference);
// The same with the place that failed the rule and what to do, when the read says it.
std::string ProjectPictureRefusal(const ProjectPictureRead& read, const std::string& reference);
// Why the project file was not taken for production.
std::string ProjectFileRefusal(const ProjectPictureRead& read, const std::filesystem::path& project_file);
