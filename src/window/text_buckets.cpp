#include "window/text_buckets.h"

int TextBucketFor(float pixel_size) {
    for (int bucket = 0; bucket < kTextBucketCount; ++bucket)
        if (pixel_size <= kTextBucketPixels[static_cast<std::size_t>(bucket)]) return bucket;
    // Also reached by not-a-number, which compares false with every size.
    return pixel_size > kTextBucketPixels.back() ? kTextBucketCount - 1 : 0;
}
