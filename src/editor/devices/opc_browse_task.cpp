/*
 * Runs each browse on a detached thread that shares its state with the task through a shared
 * pointer, so either side can let go first. The worker publishes its result under the shared
 * mutex, then lowers the global count that WaitForAll waits on.
 */
#include "editor/devices/opc_browse_task.h"

#include <condition_variable>
#include <thread>
#include <utility>

namespace {

std::mutex running_mutex;
std::condition_variable running_changed;
int running = 0;

}  // namespace

OpcBrowseTask::~OpcBrowseTask() { Cancel(); }

void OpcBrowseTask::Start(HmiDevice device, std::string start) {
    Cancel();
    auto shared = std::make_shared<Shared>();
    {
        std::lock_guard lock(running_mutex);
        // Counted before the thread exists, so WaitForAll cannot see zero while a browse is about
        // to begin.
        ++running;
    }
    std::thread([shared, device = std::move(device), start = std::move(start)] {
        hmi::OpcBrowseResult result = hmi::BrowseOpcNodes(device, start, &shared->cancelled);
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->done = true;
        }
        {
            std::lock_guard lock(running_mutex);
            --running;
        }
        running_changed.notify_all();
    }).detach();
    shared_ = std::move(shared);
}

std::optional<hmi::OpcBrowseResult> OpcBrowseTask::TakeResult() {
    if (!shared_) return std::nullopt;
    std::unique_lock lock(shared_->mutex, std::try_to_lock);
    if (!lock.owns_lock() || !shared_->done) return std::nullopt;
    hmi::OpcBrowseResult result = std::move(shared_->result);
    // Unlocked before the reset, which may destroy the mutex along with the last reference.
    lock.unlock();
    shared_.reset();
    return result;
}

void OpcBrowseTask::Cancel() {
    if (!shared_) return;
    shared_->cancelled = true;
    shared_.reset();
}

bool OpcBrowseTask::WaitForAll(std::chrono::milliseconds limit) {
    std::unique_lock lock(running_mutex);
    return running_changed.wait_for(lock, limit, [] { return running == 0; });
}
