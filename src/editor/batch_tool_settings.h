#pragma once

#include <string>

// Settings of the batch tools window (array copy with address increment, unified appearance).
struct HmiBatchToolSettings {
    bool open = false;
    // The last array copy's refusal, kept until a copy succeeds.
    std::string message;
    int copies = 3;
    int per_row = 3;
    float spacing_x = 200.0f;
    float spacing_y = 80.0f;
    int address_step = 0;
    bool unify_font_and_alignment = true;
    bool unify_colors_and_border = true;
    bool unify_size = false;
};
