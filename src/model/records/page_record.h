/*
 * Describes one page: its size, role, enter and leave actions, underlays and look, with defaults
 * for a new page.
 */
#pragma once

#include <cstdint>
#include <string>

#include "model/records/macro_step.h"

struct HmiPage {
    float design_width = 1280.0f;
    float design_height = 720.0f;
    int id = 1;
    std::string name = "主运行页面";
    bool common = false;
    bool popup = false;
    int required_role = 1;
    HmiMacroStep on_enter;
    HmiMacroStep on_leave;
    int underlay_bottom = 0;
    int underlay_middle = 0;
    int underlay_top = 0;
    std::uint32_t background = 0xff101923u;
    bool follow_theme = true;
    std::string background_image;
    int background_image_mode = 2;
    std::uint32_t border_color = 0xff40566bu;
    float border_width = 0.0f;
    float corner_radius = 0.0f;

    /* Compares both action steps member by member too; a NaN in a float field makes a page unequal
       to itself. */
    bool operator==(const HmiPage&) const = default;
};
