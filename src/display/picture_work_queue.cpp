#include "display/picture_work_queue.h"

#include <utility>

#include "platform/thread_name.h"

PictureWorkQueue::PictureWorkQueue(std::function<void()> cancel)
    : cancel_(std::move(cancel)), thread_([this] { Serve(); }) {}

PictureWorkQueue::~PictureWorkQueue() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
    if (cancel_) cancel_();
    thread_.join();
}

void PictureWorkQueue::Submit(std::string key, Work work) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(Job{std::move(key), std::move(work), round_});
    }
    wake_.notify_one();
}

std::vector<PictureWorkQueue::Finished> PictureWorkQueue::TakeFinished() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(finished_, {});
}

void PictureWorkQueue::Forget() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.clear();
        for (Finished& done : finished_) discarded_.push_back(std::move(done.image.pixels));
        finished_.clear();
        ++round_;
    }
    wake_.notify_one();
}

void PictureWorkQueue::Discard(std::vector<std::uint8_t> pixels) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        discarded_.push_back(std::move(pixels));
    }
    wake_.notify_one();
}

void PictureWorkQueue::Serve() {
    hmi::platform::NameCurrentThread("picture work");
    for (;;) {
        Job job;
        std::vector<std::vector<std::uint8_t>> discarded;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty() || !discarded_.empty(); });
            if (stopping_) return;
            discarded.swap(discarded_);
            if (waiting_.empty()) continue;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        discarded.clear();
        Finished done{std::move(job.key), {}, nullptr};
        try {
            done.image = job.work();
        } catch (...) {
            done.failure = std::current_exception();
        }
        job.work = nullptr;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (job.round == round_) finished_.push_back(std::move(done));
    }
}
