#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry/path_mesh.h"

namespace hmi {

// Per thread, bounded by memory: every distinct path of a frame stays cached as long as all of
// them fit in the budget, so a path drawn every frame is triangulated once.
inline constexpr std::size_t kPathMeshCacheBudgetBytes = 64u << 20;

// The mesh of an equal path (exact comparison), built and cached on a miss; an invalid path gives
// an empty mesh and is not cached. The reference stays valid until the next call on this thread.
const HmiPathMesh& GetPathMesh(const HmiCustomPath& path);

struct PathMeshCacheFigures {
    std::size_t entries = 0;
    std::size_t bytes = 0;
    std::uint64_t builds = 0;
};

// The calling thread's cache: its size and how many meshes it has built so far.
PathMeshCacheFigures PathMeshCacheState();

}  // namespace hmi
