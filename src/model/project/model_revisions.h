#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The record collections of a project, each with its own revision so that whatever rebuilds
// from records can tell in one comparison whether they changed.
enum class RecordCollection : std::size_t {
    Devices,
    Tags,
    Pages,
    Widgets,
    AlarmRules,
    Recipes,
    Macros,
    VisualMasters,
    Texts,
    Configuration,
};

inline constexpr std::size_t kRecordCollectionCount = 10;

// A set of collections as bits, one per RecordCollection.
using CollectionMask = std::uint32_t;

constexpr CollectionMask MaskOf(RecordCollection collection) {
    return CollectionMask{1} << static_cast<std::size_t>(collection);
}

inline constexpr CollectionMask kAllCollections = (CollectionMask{1} << kRecordCollectionCount) - 1;

// Revisions come from one counter for the whole process, so a revision seen once never stands
// for different records later, not even for another model.
class ModelRevisions {
public:
    ModelRevisions();

    std::uint64_t operator[](RecordCollection collection) const {
        return values_[static_cast<std::size_t>(collection)];
    }
    // Gives every collection in the mask a new revision.
    void Move(CollectionMask collections);

    bool operator==(const ModelRevisions&) const = default;

private:
    std::array<std::uint64_t, kRecordCollectionCount> values_{};
};
