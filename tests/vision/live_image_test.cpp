/*
 * Checks that a live image overwrites one texture while frames keep their size, swaps it when the
 * size changes and gives it up when a frame is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/counting_textures.h"
#include "vision/hmi_live_image.h"

namespace {

TEST(LiveImage, OverwritesItsTextureWhileTheSizeStays) {
    CountingTextures textures;
    HmiLiveImage live(textures);
    EXPECT_EQ(live.Image().error, "实时图像尚未就绪");
    const std::vector<std::uint8_t> small(4u * 3u * 2u, 7u);
    const void* first = live.Update(small, 3, 2).texture;
    ASSERT_NE(first, nullptr);
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(live.Update(small, 3, 2).texture, first);
    EXPECT_EQ(textures.made, 1);
    EXPECT_EQ(textures.updated, 5);

    // 2048 by 2048 is accepted; 2049 by 10 below is refused for its width, since its buffer
    // matches the size.
    const std::vector<std::uint8_t> largest(4u * 2048u * 2048u, 1u);
    EXPECT_NE(live.Update(largest, 2048, 2048).texture, nullptr);
    EXPECT_EQ(textures.made, 2);
    EXPECT_EQ(textures.alive.size(), 1u) << "a new size replaces the texture";

    const std::vector<std::uint8_t> wide(4u * 2049u * 10u, 1u);
    EXPECT_EQ(live.Update(wide, 2049, 10).error, "实时预览图像无效");
    EXPECT_EQ(live.Image().texture, nullptr);
    EXPECT_EQ(live.Image().error, "实时图像尚未就绪");
    EXPECT_TRUE(textures.alive.empty());
    // 4 by 2 needs 32 bytes, but small holds 4 * 3 * 2 = 24.
    EXPECT_EQ(live.Update(small, 4, 2).error, "实时预览图像无效") << "pixels must match the size";
}

}  // namespace
