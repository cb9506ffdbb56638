#pragma once

#include <array>
#include <cstdint>
#include <string>

// A widget and a visual master hold their states as three parallel arrays of this size.
inline constexpr int kHmiStateSlots = 16;

using HmiStateTexts = std::array<std::string, kHmiStateSlots>;
using HmiStateColors = std::array<std::uint32_t, kHmiStateSlots>;

inline HmiStateTexts DefaultStateTexts() {
    HmiStateTexts texts;
    texts[0] = "关闭";
    texts[1] = "打开";
    return texts;
}

inline constexpr HmiStateColors DefaultStateForegrounds() {
    HmiStateColors colors{};
    colors[0] = 0xffffffffu;
    colors[1] = 0xffffffffu;
    return colors;
}

inline constexpr HmiStateColors DefaultStateBackgrounds() {
    HmiStateColors colors{};
    colors[0] = 0xff394a59u;
    colors[1] = 0xff27ae60u;
    return colors;
}
