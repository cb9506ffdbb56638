#include "display/picture_work_queue.h"

#include <utility>

#include "platform/thread_name.h"
#include "platform/thread_priority.h"

PictureWorkQueue::PictureWorkQueue(std::function<void()> cancel)
    : cancel_(std::move(cancel)), state_(std::make_shared<State>()), thread_([state = state_] { Serve(state); }) {}

PictureWorkQueue::~PictureWorkQueue() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        state_->waiting.clear();
    }
    state_->wake.notify_one();
    if (cancel_) cancel_();
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->ended_changed.wait_for(lock, kEndWait, [this] { return state_->ended; })) {
        lock.unlock();
        thread_.join();
    } else {
        thread_.detach();
    }
}

void PictureWorkQueue::Submit(std::string key, Work work) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->waiting.push_back(Job{std::move(key), std::move(work), state_->round});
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
        for (Finished& done : state_->finished) state_->discarded.push_back(std::move(done.image.pixels));
        state_->finished.clear();
        ++state_->round;
    }
    state_->wake.notify_one();
}

void PictureWorkQueue::Discard(std::vector<std::uint8_t> pixels) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->discarded.push_back(std::move(pixels));
    }
    state_->wake.notify_one();
}

void PictureWorkQueue::Serve(const std::shared_ptr<State>& state) {
    hmi::platform::NameCurrentThread("picture work");
    hmi::platform::LowerCurrentThreadPriority();
    for (;;) {
        Job job;
        std::vector<std::vector<std::uint8_t>> discarded;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->wake.wait(lock,
                             [&] { return state->stopping || !state->waiting.empty() || !state->discarded.empty(); });
            if (state->stopping) {
                state->ended = true;
                state->ended_changed.notify_all();
                return;
            }
            discarded.swap(state->discarded);
            if (state->waiting.empty()) continue;
            job = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        discarded.clear();
        Finished done{std::move(job.key), {}, nullptr};
        try {
            done.image = job.work();
        } catch (...) {
            done.failure = std::current_exception();
        }
        job.work = nullptr;
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (job.round == state->round && !state->stopping) state->finished.push_back(std::move(done));
    }
}
