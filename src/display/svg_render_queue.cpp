/*
 * Renders SVG drawings in submission order on one worker thread. Submit appends a job, Serve takes
 * the oldest, renders it with the lock released, and stores the image or the exception for
 * TakeFinished to collect. One mutex guards both queues and the stop flag.
 */
#include "display/svg_render_queue.h"

#include <utility>

#include "platform/thread_name.h"

// The thread is the last member, so what Serve touches exists before it starts.
SvgRenderQueue::SvgRenderQueue(hmi_svg::SvgRendering rendering)
    : rendering_(std::move(rendering)), thread_([this] { Serve(); })
{
}

SvgRenderQueue::~SvgRenderQueue()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
    // Cancelled after stopping_ is set: once the current render returns, Serve sees the flag and
    // leaves, which lets join finish.
    rendering_.cancel();
    thread_.join();
}

void SvgRenderQueue::Submit(std::string key, std::uint64_t generation, std::string svg, std::uint64_t max_bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(Job{std::move(key), generation, std::move(svg), max_bytes});
    }
    wake_.notify_one();
}

std::vector<SvgRenderQueue::Finished> SvgRenderQueue::TakeFinished()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(finished_, {});
}

void SvgRenderQueue::DropWaiting()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
}

void SvgRenderQueue::Serve()
{
    hmi::platform::NameCurrentThread("svg render");
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        Finished done{std::move(job.key), job.generation, {}, nullptr};
        try {
            done.image = rendering_.render(job.svg, job.max_bytes);
        } catch (...) {
            // An exception escaping the thread function would terminate the process, so it is
            // handed over as data.
            done.failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(std::move(done));
    }
}
