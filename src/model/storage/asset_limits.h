#pragma once

#include <cstddef>
#include <cstdint>

// Bounds shared by the asset folder and the history copies of it, so that a project can never
// carry more image data than a save is willing to copy.
inline constexpr std::uintmax_t kMaxAssetFileBytes = 32ull * 1024 * 1024;
inline constexpr std::uintmax_t kMaxAssetFolderBytes = 256ull * 1024 * 1024;
inline constexpr std::uintmax_t kMaxAssetFolderFiles = 256;
// The distinct pictures one project may name: the check refuses more, the runtime snapshot copies
// and the page's picture cache holds as many.
inline constexpr std::size_t kMaxProjectPictures = 256;
