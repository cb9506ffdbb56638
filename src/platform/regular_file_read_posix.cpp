#include "platform/regular_file_read.h"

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

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
long long ReadUpTo(int fd, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, data + got, size - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return -1;
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return static_cast<long long>(got);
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
    // One byte more than the size: a file that grew meanwhile shows here.
    char beyond = 0;
    if (ReadUpTo(file.fd, result.bytes.data(), result.bytes.size()) != static_cast<long long>(result.bytes.size()) ||
        ReadUpTo(file.fd, &beyond, 1) != 0) {
        result.bytes.clear();
        return result;
    }
    result.status = RegularFileStatus::kRead;
    return result;
}

}  // namespace hmi::platform
