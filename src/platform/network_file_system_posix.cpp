/*
 * Tells network file systems apart by the type number statfs reports, asking about the nearest
 * ancestor when the path itself gives no answer.
 */
#include "platform/network_file_system.h"

#include <sys/vfs.h>

namespace hmi::platform {

bool IsNetworkFileSystemType(long type) {
    // Where long has 64 bits, a sign-extended 0xFFFFFFFFFF534D42 is cut back to 0xFF534D42 and
    // still matches.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969ul:      // NFS
    case 0x517Bul:      // SMB
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case 0x564Cul:      // NCP
    case 0x73757245ul:  // Coda
    case 0x5346414Ful:  // AFS
    case 0x6B414653ul:  // kAFS
    case 0x00C36400ul:  // Ceph
    case 0x01161970ul:  // GFS2
    case 0x7461636Ful:  // OCFS2
    case 0x47504653ul:  // GPFS
    case 0x0BD00BD0ul:  // Lustre
    case 0x01021997ul:  // 9P
        return true;
    default: return false;
    }
}

bool IsOnNetworkFileSystem(const std::filesystem::path& path) {
    std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
    struct statfs info {};
    // With only /data there, /data/new/a.db is asked about as itself, then /data/new, then /data.
    while (::statfs(probe.c_str(), &info) != 0) {
        if (!probe.has_relative_path()) {
            return false;
        }
        probe = probe.parent_path();
    }
    return IsNetworkFileSystemType(static_cast<long>(info.f_type));
}

}  // namespace hmi::platform
