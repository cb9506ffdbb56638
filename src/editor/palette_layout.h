#pragma once

// Palette tiles per row in a window of the width: 64 px tiles 7 px apart, at least one.
int PaletteColumns(float available_width);
