/*
 * Collects what the engine hands out in separate batches until a test has seen enough, and finds a
 * write's completion in the result.
 */
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "comm/io_engine.h"

// Drains the engine into `into` until `done` holds for what was gathered, or five seconds pass.
template <typename Done>
bool DrainUntil(hmi::IoEngine& engine, hmi::IoResults& into, Done done, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        hmi::IoResults batch = engine.Drain();
        // Batches are appended, so results left in `into` by an earlier call also count for
        // `done`.
        for (auto& reading : batch.readings) into.readings.push_back(std::move(reading));
        for (auto& completion : batch.completions) into.completions.push_back(std::move(completion));
        for (auto& pass : batch.passes) into.passes.push_back(std::move(pass));
        // Tested before the deadline, so a late last batch can still succeed.
        if (done(into)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The pointer leads into `results` and is valid only while its completions stay unchanged; null
// means none has arrived.
inline const hmi::WriteCompletion* FindCompletion(const hmi::IoResults& results, std::uint64_t id) {
    for (const auto& completion : results.completions) {
        if (completion.command_id == id) return &completion;
    }
    return nullptr;
}
