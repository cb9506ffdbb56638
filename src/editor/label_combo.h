#pragma once

#include <span>

// A combo over fixed labels whose entry number is the value (shown clamped to the labels); true
// when the user picked another entry. A width above 0 sets the combo's width.
bool LabelCombo(const char* label, int& value, std::span<const char* const> labels, float width = 0.0f);
