#pragma once

#include <cstdint>
#include <vector>

// The widest and tallest picture decoded, in pixels.
inline constexpr int kMaxPictureSide = 4096;

// The RGBA pixels a picture decodes into, width × height × 4 bytes, on large pages where the system
// gives them: a fresh buffer of up to 64 MiB otherwise takes a page fault every 4 KiB as the decoder
// first writes it, which on a virtual machine costs more than the decoding, and more still when the
// machine is loaded.
std::vector<std::uint8_t> NewPicturePixels(int width, int height);
