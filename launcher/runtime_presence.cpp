#include "launcher/runtime_presence.h"

#include <chrono>

#include "platform/instance_lock.h"
#include "platform/local_socket.h"
#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_message.h"
#include "shell/entry/instance_files.h"

namespace {

constexpr std::chrono::milliseconds kRaiseLimit{300};

}  // namespace

bool RuntimePresence::IsRuntimeRunning() const {
    // Taking the lock for a moment is the only way to ask; it is let go at once.
    const auto probe = hmi::platform::InstanceLock::Acquire(InstanceLockFile(runtime_folder_, false));
    return probe.state() == hmi::platform::InstanceLock::State::kHeldElsewhere;
}

void RuntimePresence::RaiseRuntime() const {
    hmi::platform::ExchangeWithListener(InstanceSocketFile(runtime_folder_, false),
                                        FrameHandover(kRaiseWindowIdentifier, {}), kRaiseLimit);
}
