/*
 * Keeps built path meshes per thread, so that drawing an equal path again costs a hash and a
 * comparison instead of a triangulation. A list holds the entries in order of use and a multimap
 * finds them by hash; the two must change together, as the map stores iterators into the list. A
 * miss builds the mesh, adds its size to the running total and drops entries from the front while
 * the total is over budget.
 */
#include "display/geometry/path_mesh_cache.h"

#include <functional>
#include <list>
#include <unordered_map>

namespace hmi {
namespace {

// Depends on the order of the values, so a point with x and y swapped generally hashes
// differently.
void Mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

// Equal floats hash equally: -0 and +0 compare equal, so both hash as +0.
void MixFloat(std::size_t& seed, float value) { Mix(seed, std::hash<float>{}(value + 0.0f)); }

// Equal hashes only make a candidate: Get still compares the whole path, so a collision costs time
// but cannot return another path's mesh.
std::size_t HashPath(const HmiCustomPath& path) {
    std::size_t seed = path.points.size();
    Mix(seed, path.closed ? 1 : 0);
    for (const HmiPathPoint& p : path.points) {
        MixFloat(seed, p.x);
        MixFloat(seed, p.y);
    }
    for (const HmiPathCurve& c : path.curves) {
        Mix(seed, c.enabled ? 1 : 0);
        MixFloat(seed, c.x1);
        MixFloat(seed, c.y1);
        MixFloat(seed, c.x2);
        MixFloat(seed, c.y2);
    }
    for (const HmiCustomPath& hole : path.holes) Mix(seed, HashPath(hole));
    return seed;
}

// Counts capacity rather than size, since that is what the vectors hold allocated.
std::size_t PathBytes(const HmiCustomPath& path) {
    std::size_t bytes = sizeof(HmiCustomPath) + path.points.capacity() * sizeof(HmiPathPoint) +
                        path.curves.capacity() * sizeof(HmiPathCurve);
    for (const HmiCustomPath& hole : path.holes) bytes += PathBytes(hole);
    return bytes;
}

std::size_t MeshBytes(const HmiPathMesh& mesh) {
    std::size_t bytes = sizeof(HmiPathMesh) + mesh.vertices.capacity() * sizeof(HmiPathPoint) +
                        mesh.indices.capacity() * sizeof(std::uint32_t);
    for (const auto& hole : mesh.holes) bytes += sizeof(hole) + hole.capacity() * sizeof(HmiPathPoint);
    return bytes;
}

struct Entry {
    HmiCustomPath key;
    std::size_t hash = 0;
    // Fixed when the entry is stored, so that DropOldest subtracts exactly what was added.
    std::size_t bytes = 0;
    HmiPathMesh mesh;
};

// Least recently used first. Entries are dropped only when the budget is exceeded, so every path
// of a frame stays cached while the frame's meshes fit the budget together.
class PathMeshCache {
public:
    const HmiPathMesh& Get(const HmiCustomPath& path) {
        if (!path.IsValid()) return empty_;
        const std::size_t hash = HashPath(path);
        const auto [first, last] = by_hash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second->key == path) {
                // Splicing marks the entry as most recent without moving it in memory, so the
                // iterators in `by_hash_` stay good.
                entries_.splice(entries_.end(), entries_, it->second);
                return it->second->mesh;
            }
        }
        Entry entry{path, hash, 0, BuildPathMesh(path)};
        ++builds_;
        entry.bytes = PathBytes(entry.key) + MeshBytes(entry.mesh) + kEntryOverhead;
        bytes_ += entry.bytes;
        entries_.push_back(std::move(entry));
        by_hash_.emplace(hash, std::prev(entries_.end()));
        while (bytes_ > kPathMeshCacheBudgetBytes && entries_.size() > 1) DropOldest();
        // The entry just built is at the back and the loop stops at one entry, so it survives even
        // when it exceeds the budget alone.
        return entries_.back().mesh;
    }

    PathMeshCacheFigures Figures() const { return {entries_.size(), bytes_, builds_}; }

private:
    static constexpr std::size_t kEntryOverhead = sizeof(Entry) + 4 * sizeof(void*);

    void DropOldest() {
        const auto oldest = entries_.begin();
        // Several entries may share the hash, so the right one is found by its iterator. It leaves
        // the map before the list, or the map would keep a dangling iterator.
        const auto [first, last] = by_hash_.equal_range(oldest->hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == oldest) {
                by_hash_.erase(it);
                break;
            }
        }
        bytes_ -= oldest->bytes;
        entries_.erase(oldest);
    }

    std::list<Entry> entries_;
    std::unordered_multimap<std::size_t, std::list<Entry>::iterator> by_hash_;
    std::size_t bytes_ = 0;
    std::uint64_t builds_ = 0;
    HmiPathMesh empty_;
};

// One cache per thread needs no lock, but each thread has its own budget.
PathMeshCache& ThreadCache() {
    thread_local PathMeshCache cache;
    return cache;
}

}  // namespace

const HmiPathMesh& GetPathMesh(const HmiCustomPath& path) { return ThreadCache().Get(path); }

PathMeshCacheFigures PathMeshCacheState() { return ThreadCache().Figures(); }

}  // namespace hmi
