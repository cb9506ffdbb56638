/*
 * Turns the errno of a folder that could not be held into a phrase to follow the folder's name.
 * Both setgid entry points share SetgidText and differ only in how precisely they can name the
 * group.
 */
#include "platform/own_folder_problem.h"

#include <grp.h>

#include <cerrno>
#include <vector>

#include "platform/error_text.h"

namespace hmi::platform {

namespace {

// "组“name”", or the number of a group without a name.
std::string GroupNamed(unsigned gid) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    // A failed lookup and a group without an entry both fall back to the number, so 1005 reads
    // "编号为 1005 的组".
    if (::getgrgid_r(static_cast<gid_t>(gid), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string("组“") + found->gr_name + "”";
    return "编号为 " + std::to_string(gid) + " 的组";
}

std::string SetgidText(const std::string& group) {
    return "可被" + group + "写入，而当前用户不在该组内：收回组写权限会清除其setgid位，故未改动。请将当前用户加入" +
           group + "后重新登录，或在不再与该组共享时执行 chmod g-w 收回组写权限";
}

}  // namespace

std::string OwnFolderProblem(int error) {
    switch (error) {
    case EPERM: return "不是当前用户的文件夹";
    case ELOOP: return "是链接";
    case ENOTDIR: return "不是文件夹";
    case ENOENT: return "不存在";
    // The error number alone does not say which group, so the text stays general here; the
    // overload taking the folder can name it.
    case ENOTSUP: return SetgidText("其所属组");
    default: return "无法打开（" + ErrorText(error) + "）";
    }
}

std::string OwnFolderProblem(const HeldFolder& refused) {
    return refused.error() == ENOTSUP ? SetgidFolderProblem(refused.group()) : OwnFolderProblem(refused.error());
}

std::string SetgidFolderProblem(unsigned group) { return SetgidText(GroupNamed(group)); }

}  // namespace hmi::platform
