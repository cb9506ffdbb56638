#pragma once

#include <filesystem>
#include <string>

#include "model/storage/asset_limits.h"

// A runtime never runs on the project the user picked: every start copies the project file and the
// pictures it names into a fresh snapshot folder under "runtime-snapshots" in the data folder. The
// file is copied byte for byte as "project.hmi" (or "project.hmi.json"); each picture it names by
// a relative reference keeps that place ("line1.assets/….png", "img/logo.png"), since the
// references name them so. The data folder must be one no other user can change the way to or
// move the snapshots in: the check and the runtime are handed the snapshot by its path.
//
// The history databases of a runtime lie beside its project, so each snapshot links its
// "alarm_history", "action_history", "trend_history" and "plant_link" folders to one folder per source project
// under "runtime-history": history outlives the snapshots and pruning, launch after launch.
//
// The runtime started on a snapshot inherits a lock on the snapshot's in-use file and holds it until
// it ends, so pruning can tell the snapshot of a running runtime.

inline constexpr std::size_t kMaxSnapshotAssetFiles = kMaxProjectPictures;
inline constexpr std::uintmax_t kMaxSnapshotAssetBytes = 33554432;
inline constexpr std::uintmax_t kMaxSnapshotAssetTotalBytes = 268435456;
inline constexpr std::size_t kRetainedSnapshots = 12;
// Only the user writes a snapshot folder or one made in it, whatever the umask: the runtime follows
// the history links in a snapshot because nobody else could have put them there.
inline constexpr unsigned kSnapshotFolderMode = 0755;

// The mode of a snapshot's copy of a file of `source_mode`: readable by its owner, never by anyone
// the source was closed to, and written by no one else.
inline constexpr unsigned SnapshotCopyMode(unsigned source_mode) { return (source_mode & 0644) | 0400; }

// The file in a snapshot folder that a runtime on it keeps locked.
std::filesystem::path SnapshotInUseFile(const std::filesystem::path& snapshot_folder);

// Copies the source project (an existing regular file with an HMI project extension, its links
// resolved) and its pictures into a new snapshot folder, each read by the rule that no one but this
// user, `project_owner` and root may write it or a folder on its way, and owned by one of the two. True with
// project_path set to the copied project file; false with reason set to a user message, no snapshot folder left behind
// and project_path untouched. Never throws.
bool CreateRuntimeSnapshot(const std::filesystem::path& source, unsigned project_owner,
                           const std::filesystem::path& data_folder, std::filesystem::path& project_path,
                           std::string& reason);

// Removes all but the twelve newest snapshot folders, never one that a running runtime holds.
// Never fails and never throws.
void PruneRuntimeSnapshots(const std::filesystem::path& data_folder);
