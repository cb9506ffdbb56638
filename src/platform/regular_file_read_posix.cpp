/*
 * Opens the path once and does the type check, the size check and the read on that one descriptor,
 * so a file swapped in under the name midway cannot change what is read. The status starts as
 * unusable and moves on as each step succeeds.
 */
#include "platform/regular_file_read.h"

#include "platform/whole_transfer_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace hmi::platform {

RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    RegularFileRead result;
    const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        // ENOTDIR counts as absent too: in "a.txt/b" with a.txt a plain file, no such file can
        // exist.
        result.status = errno == ENOENT || errno == ENOTDIR ? RegularFileStatus::kAbsent : RegularFileStatus::kUnusable;
        return result;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return result;
    result.size = static_cast<std::uintmax_t>(status.st_size);
    if (result.size > max_bytes) {
        result.status = RegularFileStatus::kTooLarge;
        return result;
    }
    // Set before the read so that a failed or short one returns this status.
    result.status = RegularFileStatus::kNotRead;
    if (!ReadMeasuredFile(file.fd, result.bytes, static_cast<std::size_t>(result.size))) return result;
    result.status = RegularFileStatus::kRead;
    return result;
}

}  // namespace hmi::platform
