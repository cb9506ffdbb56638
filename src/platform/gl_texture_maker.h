#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/texture_factory.h"

namespace hmi::platform {

// Textures made on a thread of its own, on an OpenGL context that shares the GUI thread's: the
// storage is made whole (where a software driver spends its time), the pixels follow in bands so
// that the driver's lock on the shared textures is never held long, and a fence follows the last
// band. The GUI thread takes a texture once its fence has signalled.
class GlTextureMaker final : public TextureMaker {
public:
    // Makes the shared context current on the calling thread (true) or lets go of it (false);
    // false when the context cannot be made current.
    using ContextBinding = std::function<bool(bool current)>;
    // Whether the device has finished the commands before a fence, on the GUI thread's context;
    // tests give one of their own.
    using FenceCheck = std::function<bool(void* fence)>;
    static bool FenceSignalled(void* fence);

    // Starts the thread and waits until it has its context: ok() tells, error() why not.
    explicit GlTextureMaker(ContextBinding binding, FenceCheck fence_check = FenceSignalled);
    // Ends the thread, which deletes what was never handed over.
    ~GlTextureMaker() override;
    GlTextureMaker(const GlTextureMaker&) = delete;
    GlTextureMaker& operator=(const GlTextureMaker&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    void Make(Owner owner, std::uint64_t ticket, std::vector<std::uint8_t> pixels, int width, int height) override;
    std::vector<Made> TakeMade(Owner owner) override;
    void Forget(Owner owner) override;

    // Rows of a picture sent to the device in one call: about this many bytes.
    static constexpr std::size_t kBandBytes = 512u << 10;

private:
    struct Job {
        Owner owner = 0;
        std::uint64_t ticket = 0;
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
    };
    struct Finished {
        Owner owner = 0;
        Made made;
        void* fence = nullptr;
    };

    // Passes the pictures of the outbox to the thread unless it holds the lock now (a frame never
    // waits for it); false then.
    bool HandOver();
    void HandOverLocked();
    void Serve();
    // The texture of a job, fenced; a refusal leaves no texture.
    Finished MakeTexture(const Job& job);
    // Whether the job being made was forgotten, or the thread is ending.
    bool Stale();
    // Gives a finished texture and its fence to the thread to delete (under the lock).
    void GiveUp(Finished& finished);
    // Deletes the textures and fences given up (under the lock).
    void DeleteGivenUp(std::unique_lock<std::mutex>& lock);

    ContextBinding binding_;
    FenceCheck fence_check_;
    bool ok_ = false;
    std::string error_;
    // The GUI thread's pictures not handed over yet.
    std::vector<Job> outbox_;
    // Taken by the GUI thread only when free: the maker's thread may lose its processor while
    // holding it.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    std::vector<Finished> finished_;
    // What the GUI thread gave up or was never handed, deleted and freed on the maker's thread.
    std::vector<std::uint32_t> released_;
    std::vector<void*> dropped_fences_;
    std::vector<std::vector<std::uint8_t>> discarded_;
    // The owner of the job being made, and whether it forgot its pictures meanwhile: that job is
    // never handed over.
    Owner making_owner_ = 0;
    bool making_forgotten_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace hmi::platform
