#pragma once

#include <filesystem>

// The modes of what the project writer makes, for trees that arrive otherwise (an imported package).
namespace hmi::platform {

// The modes the project writer gives a new file (0644) and a new folder (0777), less the umask
// (taken as 077 when it cannot be read).
unsigned ProjectFileMode();
unsigned ProjectFolderMode();

}  // namespace hmi::platform
