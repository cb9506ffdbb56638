#pragma once

#include <string>
#include <vector>

#include "platform/held_folder.h"

// The pictures a runtime snapshot carries: each picture the copied project file names by a
// relative reference, wherever below the project's folder it lies (its assets folder under any
// name, a folder made by hand), copied to the same relative place in the snapshot. A reference
// that names an absolute place is left to the check, which says whether it is reachable.

// A relative reference as the names leading to its picture from the project's folder.
struct PicturePlace {
    std::vector<std::string> folders;
    std::string name;
    std::string reference;  // as the file stores it, for the messages

    bool operator==(const PicturePlace& other) const { return folders == other.folders && name == other.name; }
};

// Every relative reference's place, each place once. False with the reason when a reference
// leaves the project's folder: the check refuses it in the same words.
bool RelativePicturePlaces(const std::vector<std::string>& references, std::vector<PicturePlace>& places,
                           std::string& reason);

// Copies every place's picture from below the project's folder (its names from the root), of a
// project file of `project_owner`, into `snapshot`, each read by the rule the page and the check read
// it by (see ReadProjectPicture) and within the snapshot's limits on count and size; a copy is
// readable by no one the source was not. Nothing of the source is changed. The reason for
// the user when one is refused, empty when all are copied; file-system failures leave as exceptions.
std::string CopySnapshotPictures(const std::vector<std::string>& project_folder, unsigned project_owner,
                                 const std::vector<PicturePlace>& places, const hmi::platform::HeldFolder& snapshot);
