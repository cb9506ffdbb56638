#include "platform/regular_file_read.h"

#include "platform/whole_transfer_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hmi::platform {
namespace {

struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

// True when the descriptor has nothing more to give: a file that grew while it was read does.
bool AtEnd(int fd) {
    char beyond = 0;
    for (;;) {
        const ssize_t read = ::read(fd, &beyond, 1);
        if (read < 0 && errno == EINTR) continue;
        return read == 0;
    }
}

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    RegularFileRead result;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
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
    result.status = RegularFileStatus::kNotRead;
    result.bytes.resize(static_cast<std::size_t>(result.size));
    if (!ReadWhole(file.fd, result.bytes.data(), result.bytes.size()) || !AtEnd(file.fd)) {
        result.bytes.clear();
        return result;
    }
    result.status = RegularFileStatus::kRead;
    return result;
}

}  // namespace hmi::platform
