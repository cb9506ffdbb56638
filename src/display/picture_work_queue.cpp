/*
 * Runs submitted work on detached threads that share one State with the queue, guarded by its
 * mutex. Submit puts a job in waiting; a thread in Serve moves it to running, does the work
 * unlocked, and puts the result in finished, where TakeFinished collects it. Results nobody will
 * take go to discarded, which the same threads empty. Threads are started on demand, and one stays
 * idle between jobs.
 */
#include "display/picture_work_queue.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/thread_name.h"
#include "platform/thread_priority.h"

PictureWorkQueue::PictureWorkQueue(std::function<void()> cancel)
    : cancel_(std::move(cancel)), state_(std::make_shared<State>()) {}

PictureWorkQueue::~PictureWorkQueue() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        state_->waiting.clear();
    }
    // The threads are woken before the wait so that idle ones see stopping and end. Those still
    // busy after the wait keep State alive through their own shared_ptr.
    state_->wake.notify_all();
    if (cancel_) cancel_();
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended_changed.wait_for(lock, kEndWait, [this] { return state_->threads == 0; });
}

void PictureWorkQueue::Submit(std::string key, std::string place, Work work) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->waiting.push_back(Job{std::move(key), std::move(place), std::move(work), state_->round});
        // An idle thread takes the job when notified; a new one is started only when none is
        // waiting.
        if (state_->idle == 0) StartThread(state_);
    }
    state_->wake.notify_one();
}

std::vector<PictureWorkQueue::Finished> PictureWorkQueue::TakeFinished() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return std::exchange(state_->finished, {});
}

void PictureWorkQueue::Forget() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->waiting.clear();
        // Pixels already finished are handed to the threads as well, so the caller does not spend
        // its frame freeing them.
        for (Finished& done : state_->finished)
            state_->discarded.push_back(Discarded{std::move(done.held), std::move(done.image.pixels)});
        state_->finished.clear();
        ++state_->round;
    }
    state_->wake.notify_one();
}

void PictureWorkQueue::Discard(std::vector<std::uint8_t> pixels, DecodeMemory::Hold held) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->discarded.push_back(Discarded{std::move(held), std::move(pixels)});
        // Freed by the next thread free; only a queue without any starts one.
        if (state_->threads == 0) StartThread(state_);
    }
    state_->wake.notify_one();
}

bool PictureWorkQueue::StartThread(const std::shared_ptr<State>& state) {
    if (state->threads >= kMostAtOnce) return false;
    try {
        // The new thread first blocks on the mutex the caller holds, so it is counted below before
        // it can look at the state or end.
        std::thread([state] { Serve(state); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    ++state->threads;
    return true;
}

std::deque<PictureWorkQueue::Job>::iterator PictureWorkQueue::Startable(State& state, Clock::time_point now) {
    if (state.running.size() >= static_cast<std::size_t>(kMostAtOnce)) return state.waiting.end();
    // Work runs one piece at a time until the piece running has been slow.
    for (const Running& running : state.running)
        if (now - running.since < kSlowWork) return state.waiting.end();
    // Jobs whose place is busy are skipped, not waited for, so a later job of another place may
    // overtake them.
    return std::find_if(state.waiting.begin(), state.waiting.end(), [&](const Job& job) {
        return std::none_of(state.running.begin(), state.running.end(),
                            [&](const Running& running) { return running.place == job.place; });
    });
}

void PictureWorkQueue::Serve(const std::shared_ptr<State>& state) {
    hmi::platform::NameCurrentThread("picture work");
    hmi::platform::LowerCurrentThreadPriority();
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // Checked before stopping, so pixels handed over earlier are still freed at the end. The
        // lock is released meanwhile, and the loop starts over because the state may have changed.
        if (!state->discarded.empty()) {
            std::vector<Discarded> discarded = std::exchange(state->discarded, {});
            lock.unlock();
            discarded.clear();
            lock.lock();
            continue;
        }
        if (state->stopping) break;
        const Clock::time_point now = Clock::now();
        const auto next = Startable(*state, now);
        if (next == state->waiting.end()) {
            // One thread stays waiting for work; others end.
            if (state->waiting.empty() && state->idle > 0) break;
            ++state->idle;
            // Work held by a piece not slow yet is looked at again once it is; work held by its
            // place or by the number at once waits for a piece's end.
            Clock::time_point newest = now - kSlowWork;
            // With pieces begun at 0 s and 1.2 s, a look at 1.5 s sleeps until 2.2 s. With none
            // running, newest stays exactly kSlowWork ago and the thread waits for a notification.
            for (const Running& running : state->running) newest = std::max(newest, running.since);
            if (!state->waiting.empty() && now - newest < kSlowWork)
                state->wake.wait_until(lock, newest + kSlowWork);
            else
                state->wake.wait(lock);
            --state->idle;
            continue;
        }
        Job job = std::move(*next);
        state->waiting.erase(next);
        // A list iterator stays valid while other threads add and remove their own pieces, so it
        // can be kept across the unlocked work.
        const auto running = state->running.insert(state->running.end(), Running{job.place, now});
        // Should this piece never end, a waiting thread starts the next one beside it.
        if (state->idle == 0 && !state->waiting.empty()) StartThread(state);
        lock.unlock();
        Finished done{std::move(job.key), {}, {}, nullptr};
        try {
            Made made = job.work();
            done.image = std::move(made.image);
            done.held = std::move(made.held);
        } catch (...) {
            done.failure = std::current_exception();
        }
        // What the work captured is destroyed here, while the lock is not held.
        job.work = nullptr;
        lock.lock();
        state->running.erase(running);
        if (job.round == state->round && !state->stopping) {
            state->finished.push_back(std::move(done));
        } else if (!done.image.pixels.empty()) {
            state->discarded.push_back(Discarded{std::move(done.held), std::move(done.image.pixels)});
        }
        // The end of a piece may free its place, a slot among the running ones or the hold of a
        // young piece, so every waiting thread looks again.
        state->wake.notify_all();
    }
    --state->threads;
    if (state->threads == 0) state->ended_changed.notify_all();
}
