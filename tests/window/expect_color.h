#pragma once

#include <gtest/gtest.h>

#include <imgui.h>

// Colours compared channel by channel, within float rounding.
inline void ExpectColor(const ImVec4& actual, const ImVec4& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
    EXPECT_NEAR(actual.w, expected.w, 1e-5);
}
