#pragma once

#include <string>

#include "platform/timed_file_lock.h"

namespace hmi {

// The right to drive one serial bus, shared by every lane, engine and process of this user:
// a lock file per port in the per-user runtime folder. Destroying the lease gives the bus back.
class SerialBusLease {
public:
    // Waits up to timeout_ms (clamped to 0..60000) for the bus. False with the user message in
    // `error` when the bus stays busy or the lock cannot be used.
    bool Acquire(const std::string& port_name, int timeout_ms, std::string& error);

    // The previous holder ended without giving the bus back; this lease took it over.
    bool took_over_abandoned() const { return abandoned_; }

private:
    hmi::platform::TimedFileLock lock_;
    bool abandoned_ = false;
};

}  // namespace hmi
