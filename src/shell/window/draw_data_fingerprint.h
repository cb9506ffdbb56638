#pragma once

#include <cstdint>

#include <imgui.h>

// A digest of everything a frame's draw data puts on the screen: the display rectangle and
// every list's vertices, indices and commands (clip rectangle, texture, ranges). Two frames
// with the same digest draw the same picture from the same textures.
std::uint64_t DrawDataFingerprint(const ImDrawData& data);

// Folds further bytes (the target size, the clear colour) into a digest.
std::uint64_t FoldIntoFingerprint(std::uint64_t digest, const void* bytes, std::size_t size);
