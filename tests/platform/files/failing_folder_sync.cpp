#include "failing_folder_sync.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> folder_sync_fails{false};

}  // namespace

FailingFolderSync::FailingFolderSync() { folder_sync_fails = true; }
FailingFolderSync::~FailingFolderSync() { folder_sync_fails = false; }

// Defined in the test program, so the platform library's calls come here first.
extern "C" int fsync(int descriptor) {
    struct stat status {};
    if (folder_sync_fails && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto system_fsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return system_fsync(descriptor);
}
