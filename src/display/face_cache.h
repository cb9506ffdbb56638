#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <imgui.h>

#include "display/draw_list_room.h"
#include "platform/large_pages.h"
#include "platform/memory_prefetch.h"

namespace hmi {

// Everything a face painter reads, as bytes: two faces with equal keys are the same picture,
// only placed elsewhere. Only scalars go in, never structs, so no padding byte takes part. Each
// face of a page adds some twenty scalars every frame, so a scalar is written in place, with no
// call per byte run.
class FaceKey {
public:
    template <typename T>
    requires std::is_arithmetic_v<T> FaceKey& Add(T value) {
        std::memcpy(Extend(sizeof(T)), &value, sizeof(T));
        return *this;
    }
    // The same as adding each in turn, with room made once.
    template <typename... T>
    requires(std::is_arithmetic_v<T>&&...) FaceKey& AddAll(T... values) {
        char* at = Extend((sizeof(T) + ...));
        ((std::memcpy(at, &values, sizeof(T)), at += sizeof(T)), ...);
        return *this;
    }
    FaceKey& Add(ImVec2 value) { return Add(value.x).Add(value.y); }
    FaceKey& Add(std::string_view text) {
        Add(text.size());
        if (!text.empty()) std::memcpy(Extend(text.size()), text.data(), text.size());
        return *this;
    }
    FaceKey& Add(const char* text) { return Add(std::string_view(text)); }
    // Where within its pixel a face placed at `origin` lies: the GUI font's text snaps to whole
    // pixels, so a face holding such text is another picture a fraction of a pixel away.
    FaceKey& AddPixelPhase(ImVec2 origin) {
        return Add(origin.x - std::floor(origin.x)).Add(origin.y - std::floor(origin.y));
    }

    void Clear() { size_ = 0; }
    std::string_view bytes() const { return {bytes_.data(), size_}; }

private:
    // Room for `size` bytes more at the end; where they go.
    char* Extend(std::size_t size) {
        if (size_ + size > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), size_ + size + 256));
        char* const at = bytes_.data() + size_;
        size_ += size;
        return at;
    }
    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

// The draw output of each widget's face, kept from the frame that painted it and copied into
// later frames while the face's key stays the same: a page of thousands of unchanged widgets
// is mostly copied, not tessellated again. The draw list settings and the shared drawing data
// take part in every key, so a changed font or tessellation paints again; so does a bake of the
// text atlas's sizes the face's texts are of, and only of those. A face is recorded in the first frame that draws it,
// the frame that opens its page too: recording costs little more than painting once the memory it writes is ready,
// while a face left unrecorded is painted again in every frame until it is, so a page recorded at once settles in one
// frame. A frame records only so many faces, for only so long, and paints the rest directly, uncached, leaving them to
// later frames: where recording costs much more (memory written for the first time on a slow machine) no frame grows
// long. A face missing from its widget's entry whose key another widget's entry holds shares that one's recording, not
// painted nor kept twice: a page of many alike widgets paints and keeps each look once. GUI thread only.
class FaceCache {
public:
    FaceCache();
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    // The key of the next face to draw, emptied.
    FaceKey& StartKey() {
        key_.Clear();
        return key_;
    }

    // Draws the face of widget `id` whose rectangle begins at `origin`, keyed by what was added to
    // StartKey(): copied from the cache when the key is the one recorded, otherwise recorded for the
    // next frames while the frame's budget lasts, from another widget's face of the same key or as
    // `paint(list)` draws it; painted uncached without budget. `paint` draws only into the list it
    // is given: all that list gains while it paints is the face.
    template <typename Paint>
    void Draw(ImDrawList& list, int id, ImVec2 origin, Paint&& paint) {
        // A face at a place off every screen cannot be moved from there, nor another face to it:
        // two places farther apart than any float would move it to infinity. Written so that NaN
        // is off every screen too.
        if (id < 0 || static_cast<std::size_t>(id) >= kMaxCachedId || !(std::abs(origin.x) <= kFarthestPlace) ||
            !(std::abs(origin.y) <= kFarthestPlace)) {
            // A rehearsal would have nothing to keep of it.
            if (!rehearsing_) paint(list);
            return;
        }
        AddSurroundings(list);
        NoteDrawn(id);
        if (rehearsing_) {
            if (Holds(id) || PaintedTooLarge(id)) return;
            if (JoinTwin(id)) {
                ++rehearsed_;
                return;
            }
            paint(BeginRecording(list));
            if (KeepScratch(id, origin)) ++rehearsed_;
            return;
        }
        if (Replay(list, id, origin)) return;
        if (PaintedTooLarge(id)) {
            const int before = list.VtxBuffer.Size;
            paint(list);
            // A paint leaves out what lies outside the list's clip rectangle, which a recording
            // keeps: the face of the key found too large stays so however little of it shows.
            if (!TooLargeKeyAsked(id)) NoteTooLarge(static_cast<std::size_t>(id), list.VtxBuffer.Size - before);
            return;
        }
        if (!MayRecord()) {
            ++deferred_;
            paint(list);
            return;
        }
        ++recorded_;
        if (CopyTwin(list, id, origin)) return;
        if (record_in_place_ && list._Path.Size == 0) {
            const ListMark mark = BeginRecordingInPlace(list);
            paint(list);
            if (EndRecordingInPlace(list, mark, id, origin)) return;
            if (PaintedTooLarge(id)) {
                paint(list);
                return;
            }
        }
        ImDrawList& scratch = BeginRecording(list);
        paint(scratch);
        if (!EndRecording(list, id, origin)) paint(list);
    }

    // Starts loading the record of widget `id`'s face, a step before Prefetch.
    HMI_PREFETCH_INLINE void PrefetchEntry(int id) const {
        if (id >= 0 && static_cast<std::size_t>(id) < entries_.size())
            platform::PrefetchForReading(entries_.data() + id, sizeof(Entry));
    }
    // Starts loading what replaying widget `id`'s face reads, for a draw soon after.
    void Prefetch(int id) const;

    // Frames a face stays cached after its widget was last drawn, or rehearsed.
    static constexpr std::uint64_t kKeptFrames = 300;
    // Once per frame: forgets the faces of widgets not drawn for kKeptFrames frames.
    void NextFrame();
    // The frames begun so far.
    std::uint64_t frame() const { return frame_; }
    // Faces kept.
    std::size_t size() const;
    // What a copy of widget `id`'s face adds to a list; nothing when none is kept.
    DrawSize RecordedSize(int id) const;
    // Faces recorded at most per frame, and the processor time a frame's recordings may take; the
    // first face a frame records is recorded whatever the time, so that the page settles.
    void SetRecordingBudget(std::size_t faces, std::int64_t nanoseconds = kDefaultRecordingNanoseconds) {
        budget_ = faces;
        time_budget_ = nanoseconds;
    }
    // Faces of this frame painted uncached, left to later frames to record.
    std::size_t deferred() const { return deferred_; }
    // Faces this frame recorded, painted or from a twin.
    std::size_t recorded() const { return recorded_; }
    // Faces rehearsals have recorded, painted or from a twin, since the cache was made.
    std::size_t rehearsed() const { return rehearsed_; }
    // While set, Draw records the face it is asked for, from its twin or as `paint` draws it, and
    // draws nothing: a page's faces recorded while it opens, so that the frame showing it only
    // copies them. No budget applies; a face the cache never keeps is not painted.
    void SetRehearsing(bool rehearsing) { rehearsing_ = rehearsing; }
    bool rehearsing() const { return rehearsing_; }
    // Whether a face recorded is painted straight into the frame's list and kept from there (the
    // default), or painted into a list of its own and copied in; the draw data are the same.
    void SetRecordInPlace(bool in_place) { record_in_place_ = in_place; }

private:
    struct Command {
        ImVec4 clip;  // as recorded, at `Entry::origin`
        bool clipped = false;
        ImTextureID texture = nullptr;
        unsigned idx_begin = 0;
        unsigned idx_count = 0;
    };
    // Where a face's vertices or indices were last written: a draw list only appends within a
    // frame after starting empty, and its memory keeps what was written, so a face written at the
    // same place of the same buffer in the previous frame, unchanged since, is still there.
    struct Placement {
        const void* context = nullptr;
        const ImDrawList* list = nullptr;
        const void* buffer = nullptr;
        int capacity = 0;
        int at = 0;
        int frame = 0;
        // A placement never written holds nothing: its list is none.
        bool Holds(const Placement& now) const {
            return list != nullptr && frame + 1 == now.frame && at == now.at && list == now.list &&
                   buffer == now.buffer && capacity == now.capacity && context == now.context;
        }
    };
    // A run of one of the stores below that a face owns: a face painted again within its old
    // room is written in place.
    struct Span {
        std::uint32_t block = 0;
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t room = 0;
    };
    // A face as painted once with its key: where it lies in the stores.
    struct Recording {
        Span key;
        // Where its vertices and clip rectangles lie.
        ImVec2 origin;
        Span vertices;
        // Relative to the face's first vertex, plus `index_base`.
        Span indices;
        unsigned index_base = 0;
        Span commands;
        // The text atlas's buckets its texts asked glyphs of, and the atlas's generation then: a
        // bake of one of them since gives its texts other glyphs and textures.
        std::uint32_t text_buckets = 0;
        std::uint64_t glyphs_at = 0;
    };
    // A recording shared by every widget's entry recorded with its key: each copies it to its own
    // place. Never changed while more than one entry uses it. All zeros is a recording free, as
    // the memory the recordings lie in starts.
    struct SharedRecording {
        Recording recording;
        // The entries using it; none for a recording free to be made again.
        std::uint32_t users = 0;
        // The frame it was last made free in.
        std::uint64_t freed_at = 0;
    };
    // A widget's face: its shared recording, and where the copy was last written. A widget that
    // stays in place and is drawn in the same order as before is copied without touching a vertex.
    // All zeros is an entry of nothing recorded, as the memory the entries lie in starts.
    struct Entry {
        bool recorded = false;
        std::uint32_t shared = 0;
        // When the face last painted was too large to keep, the mark of the key it was found so with
        // (TooLargeMark, never 0); otherwise 0. A face too large is painted directly, once a frame,
        // until a paint is small enough again, not painted for a recording that fails.
        std::size_t too_large_key = 0;
        // The shared recording as it stands, kept here too: drawing a page reads it for every
        // widget, and one record more to wait for a widget costs the frame.
        Recording recording;
        // Where the face was last written to the list, and the list's index of its first vertex.
        ImVec2 origin;
        unsigned index_base = 0;
        // Vertices the face takes in the list, at least its own: a face painted again with a few
        // vertices more or less keeps its place, and so do the faces after it.
        int slot = 0;
        Placement vertices_placed;
        Placement indices_placed;
    };
    // Every face's keys, vertices, indices and commands lie in one store of each, in blocks the
    // heap hands out from memory it already holds: recording a page of thousands of faces takes a
    // few blocks instead of four allocations per face, and never copies what it recorded.
    template <typename T>
    class Store {
    public:
        // Makes `span` hold `size` items, in its room if they fit; returns where they go.
        T* Place(Span& span, std::size_t size);
        void Release(Span& span);
        T* At(const Span& span) { return blocks_[span.block].items + span.at; }
        const T* At(const Span& span) const { return blocks_[span.block].items + span.at; }
        // Whether more items lie unused, given back by faces, than faces hold.
        bool Wasteful() const;

    private:
        // Items are written before they are read: a block starts unwritten, so that its pages are
        // touched only as faces fill them.
        struct Unwritten {
            void operator()(T* items) const { ::operator delete(items); }
        };
        // The first block comes from the heap, enough for a small page's faces, unless pages were
        // prepared for a large page: the heap's fresh memory costs that page's opening frame a
        // fault every few kilobytes. The blocks after it are large pages of their own, so that a
        // large page's faces, written in its first frame, cost a few page faults at most.
        struct Block {
            std::unique_ptr<T, Unwritten> heap;
            platform::LargePageMemory large;
            T* items = nullptr;
            std::size_t capacity = 0;
            std::size_t used = 0;
        };
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        static constexpr std::size_t kBlockItems = (std::size_t{1} << 16) / sizeof(T);
        static constexpr std::size_t kLargeBlockItems = (std::size_t{2} << 20) / sizeof(T);
        void AddBlock(std::size_t size);
        std::vector<Block> blocks_;
        std::size_t used_ = 0;
        std::size_t unused_ = 0;
    };

    // Where a list stood before a face was painted into it: enough to take the face out again,
    // its vertices and indices left in the list's memory. A face changes at most the list's last
    // two commands: the one it continues and the one before, which an emptied last command merges
    // back into.
    struct ListMark {
        int vertices = 0;
        int indices = 0;
        int commands = 0;
        int clip_depth = 0;
        int texture_depth = 0;
        unsigned vertex_index = 0;
        ImDrawCmdHeader header{};
        ImDrawCmd last[2];
    };

    std::string_view KeyOf(const Recording& recording) const { return {keys_.At(recording.key), recording.key.size}; }
    void Forget(Entry& entry);
    // Lets go of `entry`'s recording, which is made free once no entry uses it.
    void LeaveRecording(const Entry& entry);
    // Gives the stores back the room of the recordings free for as long as a face is kept unused.
    void ReleaseFreeRecordings();
    // Moves the faces kept into stores without unused items, once these hold more unused than used.
    void Compact();

    // Notes widget `id` drawn in this frame.
    void NoteDrawn(int id);
    // Whether the frame's budget leaves room to record one more face.
    bool MayRecord();
    void AddSurroundings(const ImDrawList& list);
    // A face about to be painted: the text atlas notes the buckets its texts ask of from now on.
    static void ForgetTextBucketsAsked();
    // Whether the glyphs `recording`'s texts were drawn with are still those of the text atlas.
    static bool GlyphsCurrent(const Recording& recording);
    // Notes whether widget `id`'s face, painted with `count` vertices, is too large to keep; whether it is.
    bool NoteTooLarge(std::size_t id, int count);
    bool PaintedTooLarge(int id) const {
        return static_cast<std::size_t>(id) < entries_.size() &&
               entries_[static_cast<std::size_t>(id)].too_large_key != 0;
    }
    // The mark of the key asked for now in an entry of a face too large: its hash, never 0.
    std::size_t TooLargeMark() const { return std::hash<std::string_view>{}(key_.bytes()) | 1u; }
    // Whether widget `id`'s face, too large, was found so with the key asked for now.
    bool TooLargeKeyAsked(int id) const {
        return entries_[static_cast<std::size_t>(id)].too_large_key == TooLargeMark();
    }
    // Whether widget `id`'s entry holds a recording with the key, its glyphs current.
    bool Holds(int id) const;
    bool Replay(ImDrawList& list, int id, ImVec2 origin);
    // Gives widget `id`'s entry the recording another widget's entry was recorded with under the same
    // key; false when no recording holds the key.
    bool JoinTwin(int id);
    // JoinTwin, and the face drawn at `origin`.
    bool CopyTwin(ImDrawList& list, int id, ImVec2 origin);
    // Notes `recording` as the one made last with the key of `key_hash_`.
    void NoteTwin(std::uint32_t recording);
    ImDrawList& BeginRecording(const ImDrawList& list);
    // Makes the face painted into the scratch list widget `id`'s recording, placed at `origin`;
    // false when it cannot be kept.
    bool KeepScratch(int id, ImVec2 origin);
    // KeepScratch, and the face drawn at `origin`.
    bool EndRecording(ImDrawList& list, int id, ImVec2 origin);
    ListMark BeginRecordingInPlace(ImDrawList& list);
    // Puts `list` back at `mark`, the memory past it untouched.
    static void ReturnTo(ImDrawList& list, const ListMark& mark);
    // Keeps the face painted into `list` since `mark` and leaves it in the list as Copy would
    // give it; false when it cannot, the list then back at `mark`.
    bool EndRecordingInPlace(ImDrawList& list, const ListMark& mark, int id, ImVec2 origin);
    // The vertices `entry`'s face takes in the list once painted again with `count`.
    static int SlotFor(const Entry& entry, int count);
    // Makes widget `id`'s face painted at `origin` with `count` vertices a recording of its own with
    // the key, its room in the list for them; the recording's vertices, indices and commands are for
    // the caller to keep. The entry's earlier recording, when no other entry uses it, gives its room
    // in the stores to the new one.
    Recording& StartRecording(std::size_t id, ImVec2 origin, int count);
    // Makes `entry` a user of recording `shared`, of `count` vertices, written nowhere in the list
    // yet; the recording's users are the caller's to count.
    void Join(Entry& entry, std::uint32_t shared, int count);
    // Ends the recording StartRecording began for widget `id`: its entry takes it as it stands.
    Entry& EndRecordingOf(std::size_t id);
    // Keeps the face's commands: those of `cmds` over its indices `first`..`first + count`, which
    // index its vertices from `base` on.
    void KeepCommands(Recording& recording, std::span<const ImDrawCmd> cmds, unsigned first, unsigned count,
                      unsigned base);
    // Draws `entry`'s face into `list` at `origin`; `written` when its vertices and indices lie in
    // the list already, painted there as its recording holds them.
    void Copy(ImDrawList& list, Entry& entry, ImVec2 origin, bool written = false);

    // Widget ids are handed out densely, so they index the entries; a widget with a larger id is
    // painted every frame.
    static constexpr std::size_t kMaxCachedId = std::size_t{1} << 16;
    // The farthest place a face is kept or moved to, far past any screen: within it a float holds a
    // place to a thirty-second of a pixel, so a face kept there and moved back on screen is the face
    // painted there, and the distance between two places stays finite.
    static constexpr float kFarthestPlace = 262144.0f;
    // Every face a frame draws, when time allows.
    static constexpr std::size_t kDefaultRecordingBudget = kMaxCachedId;
    // Recording the runtime page's ten thousand faces at the caps takes 25 to 40 ms of processor
    // time on a loaded machine, little more than painting them, so the page is recorded in the
    // frame that opens it, and a bound lower would only leave the faces to be painted again in the
    // next. The bound holds where recording costs much more (memory written for the first time),
    // leaving the rest of the frame to the faces still painted directly.
    static constexpr std::int64_t kDefaultRecordingNanoseconds = 40'000'000;
    // Makes room for the entry of widget `id` and a recording; whether there is.
    bool MakeEntryRoom(std::size_t id);

    // The entries lie in large pages of their own, zero until faces are recorded, mapped at the
    // first recording (from memory prepared for the page, when there is) and moved only when a
    // larger id comes: growing a list of them entry by entry wrote fresh memory a page at a time.
    platform::LargePageMemory entries_memory_;
    std::span<Entry> entries_;
    // By widget id, the last frame it was drawn in, plus one; 0 for never. Room for every id at
    // once, in large pages of their own, zero until stamped: grown id by id, the stamps were
    // zeroed a small page at a time in the frame that opens a page.
    platform::LargePageMemory drawn_stamps_memory_;
    std::span<std::uint64_t> drawn_stamps_;
    Store<char> keys_;
    Store<ImDrawVert> vertices_;
    Store<ImDrawIdx> indices_;
    Store<Command> commands_;
    // The recordings made, in large pages of their own as the entries are; those free to be made
    // again.
    platform::LargePageMemory recordings_memory_;
    std::span<SharedRecording> recordings_;
    std::vector<std::uint32_t> free_recordings_;
    // By the hash of a key, the recording made last with it: one a slot. A slot whose recording was
    // let go or made anew since only misses, so the index never needs mending, and its slots are as
    // many however many keys come and go. It lies in large pages of its own, mapped at the first
    // recording, as the entries do.
    platform::LargePageMemory twins_memory_;
    std::span<std::uint32_t> twins_;
    // The hash of the key of the face being recorded.
    std::size_t key_hash_ = 0;
    ImDrawList scratch_;
    bool record_in_place_ = true;
    bool rehearsing_ = false;
    FaceKey key_;
    std::uint64_t frame_ = 0;
    std::size_t budget_ = kDefaultRecordingBudget;
    std::int64_t time_budget_ = kDefaultRecordingNanoseconds;
    std::size_t recorded_ = 0;
    std::size_t rehearsed_ = 0;
    // The thread's processor time when this frame recorded its first face; the steady time it was
    // last asked at and the recording time then left; whether the time is up.
    std::int64_t recording_started_ = 0;
    std::int64_t time_asked_at_ = 0;
    std::int64_t time_left_ = 0;
    bool out_of_time_ = false;
    std::size_t deferred_ = 0;
};

}  // namespace hmi
