/*
 * Compares the group with the effective group first and then with the supplementary list, since
 * getgroups need not report the effective one.
 */
#include "platform/process_groups.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace hmi::platform {

bool ProcessHoldsGroup(unsigned group) {
    if (static_cast<gid_t>(group) == ::getegid()) return true;
    // A size of zero only asks for the count; an empty list or an error both answer false.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    return ::getgroups(count, groups.data()) == count &&
           std::find(groups.begin(), groups.end(), static_cast<gid_t>(group)) != groups.end();
}

}  // namespace hmi::platform
