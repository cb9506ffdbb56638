#pragma once

#include <filesystem>

// The modes of what the project writer makes, for trees that arrive otherwise (an imported package).
namespace hmi::platform {

// The modes the project writer gives a new file (0644) and a new folder (0755), less the umask
// (taken as 077 when it cannot be read): what the program's own read rules take.
unsigned ProjectFileMode();
unsigned ProjectFolderMode();

}  // namespace hmi::platform
