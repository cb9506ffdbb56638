#pragma once

// A label followed by a separator line on the same row.
void SeparatorText(const char* label);
