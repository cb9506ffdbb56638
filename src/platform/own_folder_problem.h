#pragma once

#include <string>

#include "platform/held_folder.h"

namespace hmi::platform {

// What is wrong with a folder of the user's own that could not be held (HeldFolder's
// OpenExistingOwnFolder or OpenOwnFolder), from its error(), to follow the folder's name in a
// message: "不是当前用户的文件夹", "是链接", ...
std::string OwnFolderProblem(int error);

// The same from the refused folder itself: a refusal for its setgid bit names its group.
std::string OwnFolderProblem(const HeldFolder& refused);

// Why a folder of the user's own that the group `group` may write is left as it is, and what the
// user can do: the user is not in that group, so closing it would clear the setgid bit the group
// shares its files by.
std::string SetgidFolderProblem(unsigned group);

}  // namespace hmi::platform
