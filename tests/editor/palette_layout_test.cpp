/*
 * Checks the palette's column count by width: 134 gives one column, 135 two, and zero still one.
 */
#include <gtest/gtest.h>

#include "editor/palette_layout.h"

TEST(PaletteLayout, ColumnsFollowTheWidthAndNeverDropBelowOne) {
    const struct {
        float width;
        int columns;
    } cases[] = {{150.0f, 2}, {134.0f, 1}, {135.0f, 2}, {40.0f, 1}, {0.0f, 1}, {64.0f, 1}, {348.0f, 5}};
    for (const auto& c : cases) EXPECT_EQ(PaletteColumns(c.width), c.columns) << c.width;
}
