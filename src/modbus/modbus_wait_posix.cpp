/*
 * Turns a start tick and a total into a shrinking time-out, so repeated waits share one deadline.
 */
#include "modbus/modbus_wait_posix.h"

#include <poll.h>

#include <cerrno>

#include "modbus/modbus_system.h"

int ModbusRemainingMs(uint32_t start, uint32_t total) {
    // From 0xFFFFFFF0 to 0x10 the subtraction gives 32, across the wrap.
    const uint32_t elapsed = ModbusTickCount() - start;
    return elapsed >= total ? 0 : static_cast<int>(total - elapsed);
}

int ModbusWaitFor(int fd, short events, uint32_t start, uint32_t total) {
    for (;;) {
        pollfd waiter{fd, events, 0};
        // With 0 left, poll still checks once without blocking.
        const int ready = poll(&waiter, 1, ModbusRemainingMs(start, total));
        if (ready >= 0 || errno != EINTR) return ready;
    }
}
