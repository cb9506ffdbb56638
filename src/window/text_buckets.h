#pragma once

#include <array>

// Project texts are drawn from glyphs baked at a few fixed sizes. A text is drawn from the
// nearest size at or above its own and scaled down, so a glyph is never enlarged.
inline constexpr std::array<float, 12> kTextBucketPixels = {10.0f, 12.0f, 14.0f, 16.0f, 20.0f,  24.0f,
                                                            32.0f, 48.0f, 64.0f, 96.0f, 128.0f, 200.0f};
inline constexpr int kTextBucketCount = static_cast<int>(kTextBucketPixels.size());

// The bucket a text of this pixel size is drawn from. Sizes above the largest bucket use the
// largest; sizes below the smallest, zero, negative or not a number use the smallest.
int TextBucketFor(float pixel_size);
