/*
 * Gains exclusive use of a serial port by locking a file named after it. Acquire normalizes the
 * port name, escapes it into a file name and waits for the lock; each failure sets `error` and
 * returns false. The lock stays with the lease object's lock_ member.
 */
#include "comm/serial_bus_lease.h"

#include <algorithm>
#include <exception>

#include "comm/com_port_name.h"
#include "platform/runtime_folder.h"

namespace hmi {
namespace {

constexpr int kLongestWaitMs = 60000;

// A port name as a file name: a device path's slashes (and the escape sign) spelled out.
std::string LockFileName(const std::string& port) {
    std::string name = "Vozura.SerialBus.v1.";
    for (char c : port) {
        if (c == '/') {
            name += "%2F";
        } else if (c == '%') {
            // Escaping the escape sign as well keeps names distinct: "/" becomes "%2F", while a
            // literal "%2F" becomes "%252F".
            name += "%25";
        } else {
            name.push_back(c);
        }
    }
    return name + ".lock";
}

}  // namespace

bool SerialBusLease::Acquire(const std::string& port_name, int timeout_ms, std::string& error) {
    // A lease holds one lock at a time; a second request is refused and leaves the held lock
    // alone.
    if (lock_.open()) {
        error = "串口租约重复申请";
        return false;
    }
    std::string name;
    try {
        name = NormalizeComPortName(port_name);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    const platform::RuntimeFolderResult folder = platform::EnsureUserRuntimeFolder();
    if (!folder.ok()) {
        error = "无法创建串口排他锁";
        return false;
    }
    switch (lock_.Acquire(folder.folder / LockFileName(name), std::clamp(timeout_ms, 0, kLongestWaitMs))) {
    // An abandoned lock still counts as acquired; the flag only tells the caller about it.
    case platform::TimedFileLock::Outcome::kAbandoned: abandoned_ = true; return true;
    case platform::TimedFileLock::Outcome::kAcquired: return true;
    case platform::TimedFileLock::Outcome::kTimedOut: error = "串口忙，等待其它通信请求超时"; return false;
    case platform::TimedFileLock::Outcome::kOpenFailed: error = "无法创建串口排他锁"; return false;
    case platform::TimedFileLock::Outcome::kLockFailed: break;
    }
    error = "串口排他锁失败";
    return false;
}

}  // namespace hmi
