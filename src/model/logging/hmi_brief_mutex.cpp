#include "model/logging/hmi_brief_mutex.h"

namespace {

// Up to about a hundred microseconds of trying: several times what a queue of busy callers needs
// to pass the lock on, yet no longer than one sleep and wake-up; only a preempted holder outlasts it.
constexpr int kSpins = 1000;

}  // namespace

void HmiBriefMutex::lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
        if (mutex_.try_lock()) {
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
}
