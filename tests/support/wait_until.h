#pragma once

#include <chrono>
#include <thread>

// How long a test waits for a step of a program it started: a window drawn, a line logged, an
// exit. Only a step that is not coming runs it out, so it leaves room for a sanitized build on
// a machine running the whole suite at once.
inline constexpr std::chrono::seconds kProgramStepLimit{90};

// Polls until the predicate holds or the time is up. The limit is generous: it only ends a wait
// for something that is not coming, it never paces a step.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return predicate();
}
