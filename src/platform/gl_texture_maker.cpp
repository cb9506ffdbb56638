/*
 * Uploads pictures to OpenGL textures on a worker thread with its own context, so the calling
 * thread does not wait for uploads. Make puts a job in outbox_, HandOver moves it to waiting_,
 * Serve turns it into a texture with a fence, and TakeMade returns it from finished_ once the
 * fence has signalled. Make fills outbox_ without the lock, so Make, HandOver, TakeMade and Forget
 * belong on one thread; mutex_ guards the other lists. Textures, fences and pixels given up are
 * queued for the worker to delete.
 */
#include "platform/gl_texture_maker.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <future>
#include <utility>

#include "platform/gl_picture_texture.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"

namespace hmi::platform {
namespace {

GLuint Name(ImTextureID texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

ImTextureID Texture(GLuint name) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name)); }

}  // namespace

bool GlTextureMaker::FenceSignalled(void* fence) {
    // A zero timeout only polls. No flush is asked for here; MakeTexture flushes on its own
    // context after making the fence.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(fence), 0, 0);
    // A fence the device cannot wait for would hold its picture back for good.
    return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED || state == GL_WAIT_FAILED;
}

GlTextureMaker::GlTextureMaker(ContextBinding binding, FenceCheck fence_check)
    : binding_(std::move(binding)), fence_check_(std::move(fence_check)) {
    std::promise<std::string> bound;
    std::future<std::string> result = bound.get_future();
    thread_ = std::thread([this, &bound] {
        NameCurrentThread("rididod-texture");
        LowerCurrentThreadPriority();
        if (!binding_(true)) {
            bound.set_value("its OpenGL context could not be made current on the thread");
            return;
        }
        GLint max_side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
        if (max_side <= 0) {
            binding_(false);
            bound.set_value("its OpenGL context has no graphics device");
            return;
        }
        bound.set_value({});
        Serve();
        binding_(false);
    });
    // Waits until the thread has bound its context or failed; an empty text means success. After a
    // failure the thread is joined at once, so the destructor finds nothing to stop.
    error_ = result.get();
    ok_ = error_.empty();
    if (!ok_) thread_.join();
}

GlTextureMaker::~GlTextureMaker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        HandOverLocked();
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void GlTextureMaker::Make(Owner owner, std::uint64_t ticket, std::vector<std::uint8_t> pixels, int width, int height) {
    outbox_.push_back(Job{owner, ticket, std::move(pixels), width, height});
    HandOver();
}

bool GlTextureMaker::HandOver() {
    // Does not block: if the lock is taken, the jobs stay in outbox_ until a later call moves
    // them.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    HandOverLocked();
    return true;
}

void GlTextureMaker::HandOverLocked() {
    if (outbox_.empty()) return;
    for (Job& job : outbox_) waiting_.push_back(std::move(job));
    outbox_.clear();
    wake_.notify_one();
}

std::vector<TextureMaker::Made> GlTextureMaker::TakeMade(Owner owner) {
    std::vector<Made> taken;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return taken;
    HandOverLocked();
    auto still_running = std::remove_if(finished_.begin(), finished_.end(), [&](Finished& finished) {
        if (finished.owner != owner) return false;
        if (finished.fence != nullptr) {
            // A texture the device is still filling stays in finished_ and is asked about again on
            // the next call.
            if (!fence_check_(finished.fence)) return false;
            dropped_fences_.push_back(finished.fence);
        }
        taken.push_back(std::move(finished.made));
        return true;
    });
    finished_.erase(still_running, finished_.end());
    if (!dropped_fences_.empty()) wake_.notify_one();
    return taken;
}

void GlTextureMaker::Forget(Owner owner) {
    {
        std::lock_guard lock(mutex_);
        // Jobs still in outbox_ are moved first, so the search of waiting_ covers them too.
        HandOverLocked();
        const auto owned_job = [&](Job& job) {
            if (job.owner != owner) return false;
            // Pixels are moved out rather than freed here, so a large release happens on the
            // worker, outside the lock.
            discarded_.push_back(std::move(job.pixels));
            return true;
        };
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), owned_job), waiting_.end());
        // The job in progress is in neither list; the flag makes Stale stop its upload and Serve
        // give its texture up.
        if (making_owner_ == owner) making_forgotten_ = true;
        const auto owned_texture = [&](Finished& finished) {
            if (finished.owner != owner) return false;
            GiveUp(finished);
            return true;
        };
        finished_.erase(std::remove_if(finished_.begin(), finished_.end(), owned_texture), finished_.end());
    }
    wake_.notify_one();
}

void GlTextureMaker::GiveUp(Finished& finished) {
    if (finished.made.result.texture != nullptr) released_.push_back(Name(finished.made.result.texture));
    if (finished.fence != nullptr) dropped_fences_.push_back(finished.fence);
}

bool GlTextureMaker::Stale() {
    std::lock_guard lock(mutex_);
    return stopping_ || making_forgotten_;
}

void GlTextureMaker::DeleteGivenUp(std::unique_lock<std::mutex>& lock) {
    std::vector<GLuint> released = std::exchange(released_, {});
    std::vector<void*> fences = std::exchange(dropped_fences_, {});
    std::vector<std::vector<std::uint8_t>> discarded = std::exchange(discarded_, {});
    // Deleting runs unlocked so other threads can take the mutex meanwhile. They may set stopping_
    // or add jobs, which is why Serve tests both only after this returns.
    lock.unlock();
    if (!released.empty()) glDeleteTextures(static_cast<GLsizei>(released.size()), released.data());
    for (void* fence : fences) glDeleteSync(static_cast<GLsync>(fence));
    discarded.clear();
    lock.lock();
}

void GlTextureMaker::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || !waiting_.empty() || !released_.empty() || !dropped_fences_.empty() ||
                   !discarded_.empty();
        });
        DeleteGivenUp(lock);
        if (stopping_) break;
        if (waiting_.empty()) continue;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        making_owner_ = job.owner;
        making_forgotten_ = false;
        lock.unlock();
        Finished finished = MakeTexture(job);
        job.pixels = {};
        lock.lock();
        making_owner_ = 0;
        // Forget or the destructor may have run while the lock was open; the texture is then
        // queued for deletion by the next pass or the final cleanup.
        if (!making_forgotten_ && !stopping_)
            finished_.push_back(std::move(finished));
        else
            GiveUp(finished);
    }
    // Nothing made is handed over any more.
    for (Finished& finished : finished_) GiveUp(finished);
    finished_.clear();
    waiting_.clear();
    // Runs before Serve returns, while the context is still current on this thread.
    DeleteGivenUp(lock);
}

GlTextureMaker::Finished GlTextureMaker::MakeTexture(const Job& job) {
    Finished finished;
    finished.owner = job.owner;
    finished.made.ticket = job.ticket;
    finished.made.width = job.width;
    finished.made.height = job.height;
    TextureResult& result = finished.made.result;
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    const std::string size = std::to_string(job.width) + "x" + std::to_string(job.height);
    // Signs are tested first, since a negative side would turn into a huge size_t. The product is
    // taken in size_t: 40000 x 30000 x 4 is 4,800,000,000 bytes, too much for a 32-bit int.
    if (job.width <= 0 || job.height <= 0 ||
        job.pixels.size() != static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height) * 4u) {
        result.error = "image size not supported: " + size;
        return finished;
    }
    if (job.width > max_side || job.height > max_side) {
        result.error = "image larger than the graphics device allows: " + size;
        return finished;
    }
    const GLuint name = BindNewPictureTexture();
    // Immutable storage is made without holding the driver's lock on the shared textures (Mesa
    // holds it through the whole of a glTexImage2D, where a software driver spends its time
    // clearing fresh pages); the pixels that follow hold it a band at a time.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, job.width, job.height);
    GLenum error = glGetError();
    const std::size_t row_bytes = static_cast<std::size_t>(job.width) * 4u;
    // At least one row goes up per band, even when a row exceeds kBandBytes. With height 10 and
    // band_rows 4 the bands start at rows 0, 4 and 8 and hold 4, 4 and 2 rows.
    const int band_rows = static_cast<int>(std::max<std::size_t>(1, kBandBytes / row_bytes));
    for (int row = 0; error == GL_NO_ERROR && row < job.height; row += band_rows) {
        // The partly filled texture is still returned; Serve sees the same flags, which stay set,
        // and gives it up.
        if (Stale()) break;
        const int rows = std::min(band_rows, job.height - row);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, job.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        job.pixels.data() + static_cast<std::size_t>(row) * row_bytes);
        error = glGetError();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        result.error = error == GL_OUT_OF_MEMORY ? "not enough graphics memory for the image"
                                                 : "the graphics device refused the image";
        return finished;
    }
    // The flush below sends the fence to the device; without it, a poll from another context might
    // never see it signalled.
    finished.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a fence the texture is finished before it is handed over.
    if (finished.fence == nullptr)
        glFinish();
    else
        glFlush();
    result.texture = Texture(name);
    return finished;
}

}  // namespace hmi::platform
