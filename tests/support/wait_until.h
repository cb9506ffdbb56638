#pragma once

#include <chrono>
#include <thread>

// Polls until the predicate holds or the time is up. The limit is generous: it only ends a wait
// for something that is not coming, it never paces a step.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return predicate();
}
