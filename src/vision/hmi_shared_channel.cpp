#include "vision/hmi_shared_channel.h"

#include <bit>
#include <cstring>
#include <exception>

static_assert(std::endian::native == std::endian::little, "the channel layout is little-endian");

namespace {

constexpr int kOpenWaitMs = 1000;
// Closing never stalls a frame for long: a peer holding the lock is alive and keeps the objects.
constexpr int kCloseWaitMs = 100;
using hmi::platform::SharedLockResult;

bool Held(SharedLockResult result) {
    return result == SharedLockResult::Acquired || result == SharedLockResult::Abandoned;
}

// Releases a lock taken in Open on every way out.
class HeldLock {
public:
    explicit HeldLock(hmi::platform::SharedLock& lock) : lock_(lock) {}
    ~HeldLock() { lock_.Unlock(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    hmi::platform::SharedLock& lock_;
};

}  // namespace

// The objects of a channel that opened are removed by whoever closes it last: under the lock, once
// no mapping of the data and no other hold on the lock is left in any process (this one
// included). A vision program that still has them open keeps them, and removes them itself.
HmiSharedChannel::~HmiSharedChannel() {
    if (name_.empty() || !Held(lock_->TimedLock(kCloseWaitMs))) return;
    const HeldLock held(*lock_);
    mapping_.reset();
    if (hmi::platform::SharedObjectUsers(name_ + ".data") == 0 &&
        hmi::platform::SharedObjectUsers(name_ + ".lock") == 1) {
        hmi::platform::RemoveSharedObject(name_ + ".data");
        hmi::platform::RemoveSharedObject(name_ + ".lock");
    }
}

std::string HmiSharedChannel::ObjectName(const std::string& channel) {
    return hmi::platform::SharedObjectPrefix() + channel;
}

std::unique_ptr<HmiSharedChannel> HmiSharedChannel::Open(const std::string& channel, std::uint32_t capacity) {
    auto result = std::make_unique<HmiSharedChannel>();
    HmiSharedChannel& self = *result;
    try {
        if (capacity < 1 || capacity > kHmiSharedChannelMaxCapacity) {
            self.error = "本机通信容量无效";
            return result;
        }
        const std::string name = ObjectName(channel);
        self.lock_ = hmi::platform::SharedLock::Open(name + ".lock", kOpenWaitMs, self.error);
        if (!self.lock_) return result;
        if (!Held(self.lock_->TimedLock(kOpenWaitMs))) {
            self.error = "本机通信初始化忙";
            return result;
        }
        // Whatever goes wrong from here on, the peer gets the lock back.
        const HeldLock held(*self.lock_);
        bool created = false;
        self.mapping_ = hmi::platform::SharedMapping::Open(name + ".data", capacity + sizeof(HmiSharedChannelHeader),
                                                           created, self.error);
        if (self.mapping_) {
            HmiSharedChannelHeader* header = self.Header();
            if (created) *header = HmiSharedChannelHeader{kHmiSharedChannelMagic, capacity, 0, 0, 0};
            if (header->magic != kHmiSharedChannelMagic || header->capacity != capacity)
                self.error = "本机通信协议不兼容";
        }
        if (self.error.empty()) {
            self.capacity = capacity;
            self.name_ = name;
        }
    } catch (const std::exception& failure) {
        self.error = failure.what();
    }
    return result;
}

HmiSharedChannelHeader* HmiSharedChannel::Header() const {
    return reinterpret_cast<HmiSharedChannelHeader*>(mapping_->data());
}

bool HmiSharedChannel::HeaderMatches() const {
    const HmiSharedChannelHeader* header = Header();
    return header->magic == kHmiSharedChannelMagic && header->capacity == capacity;
}

bool HmiSharedChannel::Write(const std::vector<std::uint8_t>& payload) {
    if (!error.empty() || payload.size() > capacity) return false;
    if (!Held(lock_->TryLock())) return false;
    const bool matches = HeaderMatches();
    if (matches) {
        HmiSharedChannelHeader* header = Header();
        header->length = 0;
        if (!payload.empty())
            std::memcpy(mapping_->data() + sizeof(HmiSharedChannelHeader), payload.data(), payload.size());
        header->sequence += 1;
        header->length = static_cast<std::uint32_t>(payload.size());
    }
    lock_->Unlock();
    return matches;
}

bool HmiSharedChannel::Read(std::vector<std::uint8_t>& out, std::uint64_t& last_sequence) {
    if (!error.empty()) return false;
    const SharedLockResult locked = lock_->TryLock();
    if (!Held(locked)) return false;
    HmiSharedChannelHeader* header = Header();
    // A writer that died holding the lock may have left half a payload.
    if (locked == SharedLockResult::Abandoned) {
        header->length = 0;
        header->sequence += 1;
        lock_->Unlock();
        return false;
    }
    const bool fresh =
        HeaderMatches() && header->length > 0 && header->length <= capacity && header->sequence != last_sequence;
    if (fresh) {
        const std::uint8_t* payload = mapping_->data() + sizeof(HmiSharedChannelHeader);
        // The peer must get the lock back even when the copy cannot be allocated.
        try {
            out.assign(payload, payload + header->length);
        } catch (...) {
            lock_->Unlock();
            return false;
        }
        last_sequence = header->sequence;
    }
    lock_->Unlock();
    return fresh;
}
