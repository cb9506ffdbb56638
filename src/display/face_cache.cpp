#include "display/face_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include <imgui_internal.h>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "platform/memory_prefetch.h"
#include "platform/steady_clock_ns.h"
#include "platform/thread_processor_time.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"

namespace hmi {
namespace {

// A face is recorded unclipped within this rectangle; the caller's clip applies at each copy.
constexpr float kUnclipped = 1.0e7f;
// Vertices one face may take: a face of its own needs 16-bit indices.
constexpr int kMaxSlot = std::numeric_limits<ImDrawIdx>::max();
// Stores holding fewer items than this are never compacted: moving them would gain too little.
constexpr std::size_t kCompactedFrom = 1 << 16;

// The index of recordings by key has a slot for each value of its hash's low bits. A slot holds a
// recording's number plus one (0 for none) and, above it, the hash's next bits: most keys that share a
// slot are told apart without reading theirs, and a slot takes four bytes, so that the index of a
// large page's faces stays small in the caches.
constexpr unsigned kTwinSlotBits = 16;
constexpr std::size_t kTwinSlots = std::size_t{1} << kTwinSlotBits;
constexpr unsigned kTwinIdBits = 17;
constexpr std::uint32_t kTwinIdMask = (std::uint32_t{1} << kTwinIdBits) - 1;

std::size_t TwinSlotOf(std::size_t hash) { return hash & (kTwinSlots - 1); }
std::uint32_t TwinHashBits(std::size_t hash) {
    return static_cast<std::uint32_t>(hash >> kTwinSlotBits) << kTwinIdBits;
}

bool SameRect(const ImVec4& a, const ImVec4& b) { return std::memcmp(&a, &b, sizeof(ImVec4)) == 0; }

bool VerticesWithin(const ImDrawVert* vertices, unsigned begin, unsigned count, const ImVec4& clip) {
    for (unsigned k = begin; k < begin + count; ++k) {
        const ImVec2 p = vertices[k].pos;
        if (p.x < clip.x || p.y < clip.y || p.x > clip.z || p.y > clip.w) return false;
    }
    return true;
}

// The lowest and highest of the indices. Compared as signed values after flipping the top bit,
// the same order, which the processor compares many at a time.
std::pair<unsigned, unsigned> IndexRange(const ImDrawIdx* indices, unsigned count) {
    static_assert(sizeof(ImDrawIdx) == 2);
    std::int16_t low = std::numeric_limits<std::int16_t>::max();
    std::int16_t high = std::numeric_limits<std::int16_t>::min();
    for (const ImDrawIdx* index = indices; index != indices + count; ++index) {
        const auto flipped = static_cast<std::int16_t>(*index ^ 0x8000u);
        low = std::min(low, flipped);
        high = std::max(high, flipped);
    }
    return {static_cast<std::uint16_t>(low) ^ 0x8000u, static_cast<std::uint16_t>(high) ^ 0x8000u};
}

// Copies `count` vertices to `to`, each moved by `shift`, in one pass: copied whole and then moved
// where they lie, each vertex was written twice. Four vertices at a time are five runs of four
// floats whose positions lie at fixed places; colours and texture coordinates are copied bit for
// bit, never added to.
void CopyMovedVertices(const ImDrawVert* from, std::size_t count, ImVec2 shift, ImDrawVert* to) {
    static_assert(sizeof(ImDrawVert) == 5 * sizeof(float) && offsetof(ImDrawVert, pos) == 0);
#if defined(__SSE2__) || defined(_M_X64)
    const float x = shift.x;
    const float y = shift.y;
    // Floats 0, 1, 5, 6, 10, 11, 15 and 16 of the twenty are the four positions.
    const __m128 moves[5] = {_mm_setr_ps(x, y, 0, 0), _mm_setr_ps(0, x, y, 0), _mm_setr_ps(0, 0, x, y),
                             _mm_setr_ps(0, 0, 0, x), _mm_setr_ps(y, 0, 0, 0)};
    const auto lanes = [](int a, int b, int c, int d) { return _mm_castsi128_ps(_mm_setr_epi32(a, b, c, d)); };
    const __m128 positions[5] = {lanes(-1, -1, 0, 0), lanes(0, -1, -1, 0), lanes(0, 0, -1, -1), lanes(0, 0, 0, -1),
                                 lanes(-1, 0, 0, 0)};
    const auto* in = reinterpret_cast<const float*>(from);
    auto* out = reinterpret_cast<float*>(to);
    std::size_t done = 0;
    for (; done + 4 <= count; done += 4, in += 20, out += 20) {
        for (int run = 0; run < 5; ++run) {
            const __m128 items = _mm_loadu_ps(in + 4 * run);
            const __m128 moved = _mm_add_ps(items, moves[run]);
            _mm_storeu_ps(out + 4 * run,
                          _mm_or_ps(_mm_and_ps(positions[run], moved), _mm_andnot_ps(positions[run], items)));
        }
    }
#else
    std::size_t done = 0;
#endif
    for (; done < count; ++done) {
        to[done] = from[done];
        to[done].pos = ImVec2(from[done].pos.x + shift.x, from[done].pos.y + shift.y);
    }
}

}  // namespace

template <typename T>
T* FaceCache::Store<T>::Place(Span& span, std::size_t size) {
    // A span lies in a block even when empty: the first face recorded may have drawn nothing.
    if (size > span.room || blocks_.empty()) {
        unused_ += span.room;
        if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) AddBlock(size);
        Block& block = blocks_.back();
        span.block = static_cast<std::uint32_t>(blocks_.size() - 1);
        span.at = static_cast<std::uint32_t>(block.used);
        span.room = static_cast<std::uint32_t>(size);
        block.used += size;
        used_ += size;
    }
    span.size = static_cast<std::uint32_t>(size);
    return At(span);
}

template <typename T>
void FaceCache::Store<T>::AddBlock(std::size_t size) {
    Block block;
    const std::size_t large_bytes = std::max(size, kLargeBlockItems) * sizeof(T);
    block.large =
        blocks_.empty() ? platform::LargePageMemory::Prepared(large_bytes) : platform::LargePageMemory(large_bytes);
    block.items = static_cast<T*>(block.large.data());
    block.capacity = block.large.size() / sizeof(T);
    // Without large pages to be had, the heap serves.
    if (block.items == nullptr) {
        block.capacity = std::max(size, kBlockItems);
        block.heap.reset(static_cast<T*>(::operator new(block.capacity * sizeof(T))));
        block.items = block.heap.get();
    }
    blocks_.push_back(std::move(block));
}

template <typename T>
void FaceCache::Store<T>::Release(Span& span) {
    unused_ += span.room;
    span = Span{};
}

template <typename T>
bool FaceCache::Store<T>::Wasteful() const {
    return used_ >= kCompactedFrom && 2 * unused_ > used_;
}

FaceCache::FaceCache() : scratch_(nullptr) {
    static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);
    static_assert(kMaxCachedId < kTwinIdMask, "every widget id fits its twin slot");
    free_recordings_.reserve(kMaxCachedId);
}

FaceCache::~FaceCache() = default;

void FaceCache::NextFrame() {
    ++frame_;
    recorded_ = 0;
    out_of_time_ = false;
    deferred_ = 0;
    if (frame_ % kKeptFrames != 0) return;
    // Every recorded face was stamped when drawn, so its stamp tells when it was last drawn.
    for (std::size_t id = 0; id < entries_.size(); ++id)
        if ((entries_[id].recorded || entries_[id].too_large_key != 0) &&
            (id >= drawn_stamps_.size() || drawn_stamps_[id] + kKeptFrames < frame_ + 1))
            Forget(entries_[id]);
    ReleaseFreeRecordings();
    Compact();
}

void FaceCache::Forget(Entry& entry) {
    LeaveRecording(entry);
    entry = Entry{};
}

void FaceCache::LeaveRecording(const Entry& entry) {
    if (!entry.recorded) return;
    SharedRecording& recording = recordings_[entry.shared];
    if (--recording.users > 0) return;
    // Its room in the stores is kept for the next recording made: alike widgets whose value changes
    // together record a new face and let go of the old in each frame.
    recording.freed_at = frame_;
    free_recordings_.push_back(entry.shared);
}

void FaceCache::ReleaseFreeRecordings() {
    for (const std::uint32_t free : free_recordings_) {
        if (recordings_[free].freed_at + kKeptFrames > frame_) continue;
        Recording& recording = recordings_[free].recording;
        keys_.Release(recording.key);
        vertices_.Release(recording.vertices);
        indices_.Release(recording.indices);
        commands_.Release(recording.commands);
    }
}

void FaceCache::Compact() {
    if (!keys_.Wasteful() && !vertices_.Wasteful() && !indices_.Wasteful() && !commands_.Wasteful()) return;
    const auto compact = [this](auto& store, Span Recording::*member) {
        std::remove_reference_t<decltype(store)> kept;
        for (SharedRecording& shared : recordings_) {
            Span& span = shared.recording.*member;
            // A free recording's room lies in the store given up: it keeps none.
            if (shared.users == 0) {
                span = Span{};
                continue;
            }
            Span moved;
            std::copy(store.At(span), store.At(span) + span.size, kept.Place(moved, span.size));
            span = moved;
        }
        store = std::move(kept);
    };
    compact(keys_, &Recording::key);
    compact(vertices_, &Recording::vertices);
    compact(indices_, &Recording::indices);
    compact(commands_, &Recording::commands);
    for (Entry& entry : entries_)
        if (entry.recorded) entry.recording = recordings_[entry.shared].recording;
}

std::size_t FaceCache::size() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.recorded; }));
}

DrawSize FaceCache::RecordedSize(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return {};
    const Entry& entry = entries_[static_cast<std::size_t>(id)];
    if (!entry.recorded) return {};
    return {entry.recording.vertices.size, entry.recording.indices.size, entry.recording.commands.size};
}

void FaceCache::Prefetch(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return;
    const Entry& entry = entries_[static_cast<std::size_t>(id)];
    if (!entry.recorded) return;
    const Recording& recording = entry.recording;
    platform::PrefetchForReading(keys_.At(recording.key), recording.key.size);
    platform::PrefetchForReading(commands_.At(recording.commands), recording.commands.size * sizeof(Command));
}

bool FaceCache::MakeEntryRoom(std::size_t id) {
    if (recordings_memory_.data() == nullptr) {
        // At most one recording an entry: room for as many, mapped once, never moves.
        recordings_memory_ =
            platform::LargePageMemory(kMaxCachedId * sizeof(SharedRecording), platform::PageUse::kWrittenInPart);
        if (recordings_memory_.data() == nullptr) return false;
        recordings_ = {static_cast<SharedRecording*>(recordings_memory_.data()), 0};
    }
    if (id < entries_.size()) return true;
    if ((id + 1) * sizeof(Entry) > entries_memory_.size()) {
        platform::LargePageMemory larger(std::max(2 * entries_memory_.size(), (id + 1) * sizeof(Entry)),
                                         platform::PageUse::kWrittenInPart);
        if (larger.data() == nullptr) return false;
        std::copy(entries_.begin(), entries_.end(), static_cast<Entry*>(larger.data()));
        entries_memory_ = std::move(larger);
    }
    entries_ = {static_cast<Entry*>(entries_memory_.data()), id + 1};
    return true;
}

void FaceCache::NoteDrawn(int id) {
    if (drawn_stamps_.empty()) {
        drawn_stamps_memory_ =
            platform::LargePageMemory(kMaxCachedId * sizeof(std::uint64_t), platform::PageUse::kWrittenInPart);
        // Without memory for them no face is kept past the next sweep: each is recorded again.
        if (drawn_stamps_memory_.data() == nullptr) return;
        drawn_stamps_ = {static_cast<std::uint64_t*>(drawn_stamps_memory_.data()), kMaxCachedId};
    }
    drawn_stamps_[static_cast<std::size_t>(id)] = frame_ + 1;
}

bool FaceCache::MayRecord() {
    if (recorded_ >= budget_ || out_of_time_) return false;
    // Reading the thread's processor time is a system call, on a virtual machine dearer than
    // recording a small face; the steady clock is read in user space. A thread's processor time
    // never runs ahead of the time passed, so the processor time is asked only once as much time
    // has passed since it was last asked as the budget then left: the bound is kept to the face.
    const std::int64_t now = platform::SteadyNowNs();
    if (recorded_ == 0) {
        // The first face is recorded whatever the time, so that the page settles.
        recording_started_ = platform::ThreadProcessorNanoseconds();
        time_asked_at_ = now;
        time_left_ = time_budget_;
        return true;
    }
    if (now - time_asked_at_ < time_left_) return true;
    const std::int64_t spent = platform::ThreadProcessorNanoseconds() - recording_started_;
    if (spent >= time_budget_) {
        out_of_time_ = true;
        return false;
    }
    time_asked_at_ = now;
    time_left_ = time_budget_ - spent;
    return true;
}

void FaceCache::AddSurroundings(const ImDrawList& list) {
    // What the list and the GUI's shared drawing data add to a face: anti-aliasing, the white
    // pixel and line textures, curve tessellation, the texture drawn with, and the glyphs.
    const ImDrawListSharedData& shared = *list._Data;
    // The atlas's bakes are not in the key: they concern only the faces with texts of the buckets
    // baked (GlyphsCurrent).
    key_.AddAll(static_cast<int>(list.Flags), list._FringeScale,
                reinterpret_cast<std::uintptr_t>(list._CmdHeader.TextureId), shared.TexUvWhitePixel.x,
                shared.TexUvWhitePixel.y, reinterpret_cast<std::uintptr_t>(shared.TexUvLines),
                reinterpret_cast<std::uintptr_t>(shared.Font), shared.FontSize, shared.CurveTessellationTol,
                shared.CircleSegmentMaxError, reinterpret_cast<std::uintptr_t>(CurrentTextAtlas()));
}

void FaceCache::ForgetTextBucketsAsked() {
    if (TextAtlas* atlas = CurrentTextAtlas()) atlas->ForgetBucketsAsked();
}

bool FaceCache::GlyphsCurrent(const Recording& recording) {
    const TextAtlas* atlas = CurrentTextAtlas();
    return recording.text_buckets == 0 || atlas == nullptr ||
           atlas->LatestBakeOf(recording.text_buckets) <= recording.glyphs_at;
}

bool FaceCache::Holds(int id) const {
    if (static_cast<std::size_t>(id) >= entries_.size()) return false;
    const Entry& entry = entries_[static_cast<std::size_t>(id)];
    return entry.recorded && KeyOf(entry.recording) == key_.bytes() && GlyphsCurrent(entry.recording);
}

bool FaceCache::Replay(ImDrawList& list, int id, ImVec2 origin) {
    if (!Holds(id)) return false;
    Copy(list, entries_[static_cast<std::size_t>(id)], origin);
    return true;
}

ImDrawList& FaceCache::BeginRecording(const ImDrawList& list) {
    ForgetTextBucketsAsked();
    scratch_._Data = list._Data;
    scratch_._ResetForNewFrame();
    scratch_.Flags = list.Flags;
    scratch_._FringeScale = list._FringeScale;
    scratch_.PushClipRect(ImVec2(-kUnclipped, -kUnclipped), ImVec2(kUnclipped, kUnclipped), false);
    scratch_.PushTextureID(list._CmdHeader.TextureId);
    return scratch_;
}

int FaceCache::SlotFor(const Entry& entry, int count) {
    // A face painted again is likely to change again: room for a few more vertices keeps it, and
    // the faces after it, where they are.
    if (count <= entry.slot) return entry.slot;
    return entry.recorded ? std::min(count + count / 8 + 8, kMaxSlot) : count;
}

FaceCache::Recording& FaceCache::StartRecording(std::size_t id, ImVec2 origin, int count) {
    Entry& entry = entries_[id];
    std::uint32_t shared = entry.shared;
    if (!entry.recorded || recordings_[shared].users > 1) {
        LeaveRecording(entry);
        if (free_recordings_.empty()) {
            shared = static_cast<std::uint32_t>(recordings_.size());
            recordings_ = {recordings_.data(), recordings_.size() + 1};
        } else {
            shared = free_recordings_.back();
            free_recordings_.pop_back();
        }
        recordings_[shared].users = 1;
    }
    Join(entry, shared, count);
    Recording& recording = recordings_[shared].recording;
    const std::string_view key = key_.bytes();
    std::copy(key.begin(), key.end(), keys_.Place(recording.key, key.size()));
    recording.origin = origin;
    const TextAtlas* atlas = CurrentTextAtlas();
    recording.text_buckets = atlas != nullptr ? atlas->BucketsAsked() : 0u;
    recording.glyphs_at = atlas != nullptr ? atlas->generation() : 0u;
    NoteTwin(entry.shared);
    return recording;
}

void FaceCache::Join(Entry& entry, std::uint32_t shared, int count) {
    entry.slot = SlotFor(entry, count);
    entry.recorded = true;
    entry.shared = shared;
    entry.vertices_placed = Placement{};
    entry.indices_placed = Placement{};
}

FaceCache::Entry& FaceCache::EndRecordingOf(std::size_t id) {
    Entry& entry = entries_[id];
    entry.recording = recordings_[entry.shared].recording;
    return entry;
}

void FaceCache::NoteTwin(std::uint32_t recording) {
    if (twins_.empty()) {
        // Zero, as memory mapped anew is: no slot holds a recording.
        twins_memory_ =
            platform::LargePageMemory(kTwinSlots * sizeof(std::uint32_t), platform::PageUse::kWrittenInPart);
        if (twins_memory_.data() == nullptr) return;
        twins_ = {static_cast<std::uint32_t*>(twins_memory_.data()), kTwinSlots};
    }
    twins_[TwinSlotOf(key_hash_)] = TwinHashBits(key_hash_) | (recording + 1);
}

bool FaceCache::CopyTwin(ImDrawList& list, int id, ImVec2 origin) {
    if (!JoinTwin(id)) return false;
    Copy(list, entries_[static_cast<std::size_t>(id)], origin);
    return true;
}

bool FaceCache::JoinTwin(int id) {
    const std::string_view key = key_.bytes();
    key_hash_ = std::hash<std::string_view>{}(key);
    if (twins_.empty()) return false;
    const std::uint32_t slot = twins_[TwinSlotOf(key_hash_)];
    const std::size_t twin = std::size_t{slot & kTwinIdMask} - 1;
    if ((slot & kTwinIdMask) == 0 || (slot & ~kTwinIdMask) != TwinHashBits(key_hash_) || twin >= recordings_.size())
        return false;
    // Hashes alike tell nothing for sure: the recording holds these very bytes or is no twin.
    if (recordings_[twin].users == 0 || KeyOf(recordings_[twin].recording) != key ||
        !GlyphsCurrent(recordings_[twin].recording) || !MakeEntryRoom(static_cast<std::size_t>(id)))
        return false;
    Entry& entry = entries_[static_cast<std::size_t>(id)];
    // The entry's own recording, had it the key, would have been replayed.
    LeaveRecording(entry);
    ++recordings_[twin].users;
    Join(entry, static_cast<std::uint32_t>(twin), static_cast<int>(recordings_[twin].recording.vertices.size));
    entry.recording = recordings_[twin].recording;
    return true;
}

void FaceCache::KeepCommands(Recording& recording, std::span<const ImDrawCmd> cmds, unsigned first, unsigned count,
                             unsigned base) {
    const ImVec4 unclipped(-kUnclipped, -kUnclipped, kUnclipped, kUnclipped);
    const ImDrawVert* const vertices = vertices_.At(recording.vertices);
    const ImDrawIdx* const indices = indices_.At(recording.indices);
    const auto over_face = [&](const ImDrawCmd& cmd, unsigned& begin, unsigned& end) {
        begin = std::max(cmd.IdxOffset, first);
        end = std::min(cmd.IdxOffset + cmd.ElemCount, first + count);
        return begin < end;
    };
    unsigned begin = 0;
    unsigned end = 0;
    const auto drawing =
        std::count_if(cmds.begin(), cmds.end(), [&](const ImDrawCmd& cmd) { return over_face(cmd, begin, end); });
    Command* command = commands_.Place(recording.commands, static_cast<std::size_t>(drawing));
    for (const ImDrawCmd& cmd : cmds) {
        if (!over_face(cmd, begin, end)) continue;
        command->clipped = !SameRect(cmd.ClipRect, unclipped);
        command->clip = cmd.ClipRect;
        command->texture = cmd.TextureId;
        command->idx_begin = begin - first;
        command->idx_count = end - begin;
        // A clip rectangle that cuts nothing off would only cost the renderer a command of its own.
        // Most reach past it by an anti-aliased edge, which the vertices' scan meets at once: a pass
        // over all of them for bounds first would cost more than it saves.
        if (command->clipped) {
            const auto [low, high] = IndexRange(indices + command->idx_begin, command->idx_count);
            if (VerticesWithin(vertices, low - base, high - low + 1, command->clip)) command->clipped = false;
        }
        ++command;
    }
}

bool FaceCache::EndRecording(ImDrawList& list, int id, ImVec2 origin) {
    if (!KeepScratch(id, origin)) return false;
    Copy(list, entries_[static_cast<std::size_t>(id)], origin);
    return true;
}

bool FaceCache::NoteTooLarge(std::size_t id, int count) {
    const bool too_large = count >= kMaxSlot;
    // Without room for its entry a face too large is painted for a recording every frame, as any face is.
    if (MakeEntryRoom(id)) entries_[id].too_large_key = too_large ? TooLargeMark() : 0;
    return too_large;
}

bool FaceCache::KeepScratch(int id, ImVec2 origin) {
    const int count = scratch_.VtxBuffer.Size;
    // A face too large for 16-bit indices of its own is drawn directly, never cached.
    if (NoteTooLarge(static_cast<std::size_t>(id), count) || !MakeEntryRoom(static_cast<std::size_t>(id))) return false;
    Recording& recording = StartRecording(static_cast<std::size_t>(id), origin, count);
    std::copy(scratch_.VtxBuffer.begin(), scratch_.VtxBuffer.end(),
              vertices_.Place(recording.vertices, static_cast<std::size_t>(count)));
    std::copy(scratch_.IdxBuffer.begin(), scratch_.IdxBuffer.end(),
              indices_.Place(recording.indices, static_cast<std::size_t>(scratch_.IdxBuffer.Size)));
    recording.index_base = 0;
    KeepCommands(recording, {scratch_.CmdBuffer.Data, static_cast<std::size_t>(scratch_.CmdBuffer.Size)}, 0,
                 static_cast<unsigned>(scratch_.IdxBuffer.Size), 0);
    EndRecordingOf(static_cast<std::size_t>(id));
    return true;
}

FaceCache::ListMark FaceCache::BeginRecordingInPlace(ImDrawList& list) {
    ForgetTextBucketsAsked();
    ListMark mark;
    mark.vertices = list.VtxBuffer.Size;
    mark.indices = list.IdxBuffer.Size;
    mark.commands = list.CmdBuffer.Size;
    mark.clip_depth = list._ClipRectStack.Size;
    mark.texture_depth = list._TextureIdStack.Size;
    mark.vertex_index = list._VtxCurrentIdx;
    mark.header = list._CmdHeader;
    for (int k = 0; k < 2 && k < mark.commands; ++k) mark.last[k] = list.CmdBuffer[mark.commands - 1 - k];
    // Painted as into a list of its own: nothing clipped, so no glyph or shape is left out.
    list.PushClipRect(ImVec2(-kUnclipped, -kUnclipped), ImVec2(kUnclipped, kUnclipped), false);
    return mark;
}

void FaceCache::ReturnTo(ImDrawList& list, const ListMark& mark) {
    list.VtxBuffer.shrink(mark.vertices);
    list.IdxBuffer.shrink(mark.indices);
    list._VtxWritePtr = list.VtxBuffer.Data + mark.vertices;
    list._IdxWritePtr = list.IdxBuffer.Data + mark.indices;
    list._VtxCurrentIdx = mark.vertex_index;
    // Shrunk or grown back within its memory, the command buffer keeps the commands before.
    list.CmdBuffer.resize(mark.commands);
    for (int k = 0; k < 2 && k < mark.commands; ++k) list.CmdBuffer[mark.commands - 1 - k] = mark.last[k];
    list._ClipRectStack.resize(mark.clip_depth);
    list._TextureIdStack.resize(mark.texture_depth);
    list._CmdHeader = mark.header;
    list._Path.resize(0);
}

bool FaceCache::EndRecordingInPlace(ImDrawList& list, const ListMark& mark, int id, ImVec2 origin) {
    const int count = list.VtxBuffer.Size - mark.vertices;
    const int index_count = list.IdxBuffer.Size - mark.indices;
    // Kept only as the copy would lay it out: in one command's 16-bit index range, as a face of its
    // own would lie.
    bool kept = !NoteTooLarge(static_cast<std::size_t>(id), count) &&
                list._CmdHeader.VtxOffset == mark.header.VtxOffset &&
                list._VtxCurrentIdx == mark.vertex_index + static_cast<unsigned>(count) &&
                MakeEntryRoom(static_cast<std::size_t>(id));
    const int slot = kept ? SlotFor(entries_[static_cast<std::size_t>(id)], count) : 0;
    kept = kept && mark.vertex_index + static_cast<unsigned>(slot) <= static_cast<unsigned>(kMaxSlot);
    if (!kept) {
        ReturnTo(list, mark);
        return false;
    }
    Recording& recording = StartRecording(static_cast<std::size_t>(id), origin, count);
    const ImDrawVert* const painted = list.VtxBuffer.Data + mark.vertices;
    std::copy(painted, painted + count, vertices_.Place(recording.vertices, static_cast<std::size_t>(count)));
    const ImDrawIdx* const indices = list.IdxBuffer.Data + mark.indices;
    std::copy(indices, indices + index_count, indices_.Place(recording.indices, static_cast<std::size_t>(index_count)));
    recording.index_base = mark.vertex_index;
    const int from = std::max(mark.commands - 2, 0);
    KeepCommands(recording, {list.CmdBuffer.Data + from, static_cast<std::size_t>(list.CmdBuffer.Size - from)},
                 static_cast<unsigned>(mark.indices), static_cast<unsigned>(index_count), mark.vertex_index);
    // Room for the face's whole slot, its vertices kept, before the list goes back to the mark.
    list.VtxBuffer.reserve(mark.vertices + slot);
    ReturnTo(list, mark);
    Copy(list, EndRecordingOf(static_cast<std::size_t>(id)), origin, true);
    return true;
}

void FaceCache::Copy(ImDrawList& list, Entry& entry, ImVec2 origin, bool written) {
    const Recording& recording = entry.recording;
    const ImDrawVert* const vertices = vertices_.At(recording.vertices);
    const ImDrawIdx* const indices = indices_.At(recording.indices);
    const Command* const commands = commands_.At(recording.commands);
    const ImVec2 shift(origin.x - recording.origin.x, origin.y - recording.origin.y);
    if (origin.x != entry.origin.x || origin.y != entry.origin.y) {
        entry.origin = origin;
        entry.vertices_placed = Placement{};
    }
    const void* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();

    // The vertices, in one piece: a new draw command starts first when they would pass the
    // 16-bit index range.
    const int count = static_cast<int>(recording.vertices.size);
    const int slot = std::max(entry.slot, count);
    list.PrimReserve(0, slot);
    const unsigned base = list._VtxCurrentIdx;
    const Placement vertices_now{context,
                                 &list,
                                 list.VtxBuffer.Data,
                                 list.VtxBuffer.Capacity,
                                 static_cast<int>(list._VtxWritePtr - list.VtxBuffer.Data),
                                 frame};
    if (!entry.vertices_placed.Holds(vertices_now)) {
        ImDrawVert* const out = list._VtxWritePtr;
        if (!written) {
            if (shift.x != 0.0f || shift.y != 0.0f)
                CopyMovedVertices(vertices, static_cast<std::size_t>(count), shift, out);
            else
                std::copy(vertices, vertices + count, out);
        }
        // Never indexed; zeroed so that the list's bytes stay the same from frame to frame.
        std::fill(out + count, out + slot, ImDrawVert{});
    }
    entry.vertices_placed = vertices_now;
    list._VtxWritePtr += slot;
    list._VtxCurrentIdx += static_cast<unsigned>(slot);
    if (base != entry.index_base) {
        entry.index_base = base;
        entry.indices_placed = Placement{};
    }

    // The indices lie together in the list whatever draw commands they fall into.
    const int indices_at = list.IdxBuffer.Size;
    for (const Command& command : std::span(commands, recording.commands.size)) {
        if (command.clipped)
            list.PushClipRect(ImVec2(command.clip.x + shift.x, command.clip.y + shift.y),
                              ImVec2(command.clip.z + shift.x, command.clip.w + shift.y), true);
        const bool other_texture = command.texture != list._CmdHeader.TextureId;
        if (other_texture) list.PushTextureID(command.texture);
        list.PrimReserve(static_cast<int>(command.idx_count), 0);
        list._IdxWritePtr += command.idx_count;
        if (other_texture) list.PopTextureID();
        if (command.clipped) list.PopClipRect();
    }
    const Placement indices_now{context, &list, list.IdxBuffer.Data, list.IdxBuffer.Capacity, indices_at, frame};
    if (!written && !entry.indices_placed.Holds(indices_now)) {
        ImDrawIdx* const out = list.IdxBuffer.Data + indices_at;
        const unsigned moved_by = base - recording.index_base;
        if (moved_by == 0) {
            std::copy(indices, indices + recording.indices.size, out);
        } else {
            for (std::uint32_t k = 0; k < recording.indices.size; ++k)
                out[k] = static_cast<ImDrawIdx>(indices[k] + moved_by);
        }
    }
    entry.indices_placed = indices_now;
}

}  // namespace hmi
