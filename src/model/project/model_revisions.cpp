/*
 * Stamps each collection named in a mask with its own fresh number, counting from 1.
 */
#include "model/project/model_revisions.h"

#include <atomic>

namespace {

std::uint64_t NextRevision() {
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough: the atomic increment alone keeps numbers distinct across threads.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Two new models therefore compare unequal, even when both are blank.
ModelRevisions::ModelRevisions() { Move(kAllCollections); }

void ModelRevisions::Move(CollectionMask collections) {
    for (std::size_t i = 0; i < kRecordCollectionCount; ++i) {
        if ((collections & (CollectionMask{1} << i)) != 0) values_[i] = NextRevision();
    }
}
