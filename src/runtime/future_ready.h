#pragma once

#include <chrono>
#include <future>

namespace hmi {

// Whether a page's background work has answered: the frame looks, never waits.
template <typename T>
bool FutureReady(const std::future<T>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace hmi
