#pragma once

// Where a process's resident memory lies, from /proc/<pid>/smaps: every mapping with its
// resident and anonymous size, and the resident memory grouped by what holds it.
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace process_memory {

constexpr std::uint64_t kMiB = 1024 * 1024;
// glibc reserves each thread's malloc heap as 64 MiB aligned to its size, and makes the used
// front of it readable and writable.
constexpr std::uint64_t kArenaHeapSize = 64 * kMiB;

struct Mapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string permissions;
    std::string name;
    std::uint64_t rss = 0;        // bytes
    std::uint64_t anonymous = 0;  // bytes
};

inline std::vector<Mapping> ReadMappings(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    for (std::string line; std::getline(smaps, line);) {
        const auto colon = line.find(':');
        const auto dash = line.find('-');
        if (dash != std::string::npos && (colon == std::string::npos || dash < colon) &&
            std::isxdigit(static_cast<unsigned char>(line[0]))) {
            std::istringstream fields(line);
            std::string range, offset, device, inode;
            Mapping mapping;
            fields >> range >> mapping.permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, mapping.name);
            mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
            mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
            mappings.push_back(mapping);
        } else if (!mappings.empty() && line.rfind("Rss:", 0) == 0) {
            mappings.back().rss = std::stoull(line.substr(colon + 1)) * 1024;
        } else if (!mappings.empty() && line.rfind("Anonymous:", 0) == 0) {
            mappings.back().anonymous = std::stoull(line.substr(colon + 1)) * 1024;
        }
    }
    return mappings;
}

// The process's whole resident memory in bytes.
inline std::uint64_t ResidentBytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Rss:", 0) == 0) return std::stoull(line.substr(line.find(':') + 1)) * 1024;
    }
    return 0;
}

inline bool IsGraphicsDriver(const std::string& name) {
    for (const char* part : {"/dri/", "libLLVM", "libgallium", "mesa", "libGLX", "libGL.", "libglapi", "libEGL",
                             "libdrm", "libOpenGL", "libGLdispatch", "libvulkan", "libxshmfence", "libsensors"}) {
        if (name.find(part) != std::string::npos) return true;
    }
    return false;
}

// Resident bytes by holder: the program file, the graphics driver's libraries, other
// libraries, the main malloc heap, other threads' malloc heaps, thread stacks, shared memory,
// and "other anonymous": blocks the allocator mapped on their own (large allocations, the
// driver's textures and buffers, compiled shaders).
inline std::map<std::string, std::uint64_t> Shares(pid_t pid) {
    const std::vector<Mapping> mappings = ReadMappings(pid);
    const std::string program = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
    std::map<std::string, std::uint64_t> shares;
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const Mapping& mapping = mappings[i];
        const std::uint64_t size = mapping.end - mapping.start;
        const bool guarded = i > 0 && mappings[i - 1].end == mapping.start && mappings[i - 1].permissions == "---p";
        const bool followed_by_reserve =
            i + 1 < mappings.size() && mappings[i + 1].start == mapping.end && mappings[i + 1].permissions == "---p";
        std::string holder;
        if (mapping.name == program) {
            holder = "program";
        } else if (mapping.name == "[heap]") {
            holder = "main heap";
        } else if (mapping.name == "[stack]") {
            holder = "thread stacks";
        } else if (mapping.name.rfind("/SYSV", 0) == 0 || mapping.name.rfind("/dev/shm", 0) == 0 ||
                   mapping.name.rfind("/memfd:", 0) == 0) {
            holder = "shared memory";
        } else if (!mapping.name.empty() && mapping.name[0] == '/') {
            holder = IsGraphicsDriver(mapping.name) ? "driver libraries" : "other libraries";
        } else if (!mapping.name.empty() && mapping.name[0] == '[') {
            holder = "kernel";
        } else if (mapping.start % kArenaHeapSize == 0 && (followed_by_reserve || size == kArenaHeapSize)) {
            holder = "thread heaps";
        } else if (guarded && size <= 16 * kMiB) {
            // A thread's stack lies right above its guard page.
            holder = "thread stacks";
        } else {
            holder = "other anonymous";
        }
        shares[holder] += mapping.rss;
    }
    return shares;
}

inline int ThreadCount(pid_t pid) {
    int count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ++count;
    return count;
}

}  // namespace process_memory
