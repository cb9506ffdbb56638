#pragma once

#include <string>

namespace hmi::platform {

// What is wrong with a folder of the user's own that could not be held (HeldFolder's
// OpenExistingOwnFolder or OpenOwnFolder), from its error(), to follow the folder's name in a
// message: "不是当前用户的文件夹", "是链接", ...
std::string OwnFolderProblem(int error);

}  // namespace hmi::platform
