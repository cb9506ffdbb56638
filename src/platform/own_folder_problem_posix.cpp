#include "platform/own_folder_problem.h"

#include <cerrno>

namespace hmi::platform {

std::string OwnFolderProblem(int error) {
    switch (error) {
    case EPERM: return "不是当前用户的文件夹";
    case ELOOP: return "是链接";
    case ENOTDIR: return "不是文件夹";
    case ENOENT: return "不存在";
    case ENOTSUP: return "可被组内其他用户写入，当前用户不在其组内，收回写权限会清除其setgid位";
    default: return "无法打开";
    }
}

}  // namespace hmi::platform
