#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hmi::platform {

// The prefix of every named object shared with a peer program of the same user on this machine:
// the user's identity is part of the name, and only that user may open the objects.
std::string SharedObjectPrefix();

enum class SharedLockResult { Acquired, Abandoned, Busy, Failed };

// A mutex shared between processes by name. A holder that dies leaves it "abandoned": the next
// locker gets it, consistent again, and is told so it can distrust what the dead holder guarded.
class SharedLock {
public:
    // Opens the lock, creating it when no process has; waits up to timeout_ms for a peer that is
    // creating it at the same time. Null with error set ("本机通信初始化忙") when it cannot.
    static std::unique_ptr<SharedLock> Open(const std::string& name, int timeout_ms, std::string& error);
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    SharedLockResult TryLock();
    SharedLockResult TimedLock(int timeout_ms);
    void Unlock();

private:
    struct Block;
    explicit SharedLock(Block* block) : block_(block) {}
    Block* block_;
};

// A named block of shared memory of at least the size asked for, mapped at exactly that size.
class SharedMapping {
public:
    // Opens the object or creates it at the size (created tells which). An existing object is
    // never resized: one smaller than size gives "本机共享缓冲大小不兼容"; any other failure
    // "本机共享缓冲初始化失败".
    static std::unique_ptr<SharedMapping> Open(const std::string& name, std::size_t size, bool& created,
                                               std::string& error);
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    SharedMapping(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t* data_;
    std::size_t size_;
};

// Removes the named object; processes that have it open keep their mapping.
void RemoveSharedObject(const std::string& name);

// How many mappings and open descriptors of the named object the processes this user can look
// into hold, this process included. Objects outlive their users here, so whoever closes last
// removes them.
int SharedObjectUsers(const std::string& name);

}  // namespace hmi::platform
