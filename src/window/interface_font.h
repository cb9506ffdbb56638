#pragma once

#include <filesystem>

#include "window/font_file.h"

// The interface font: WenQuanYi Micro Hei at 18 px with the full Chinese glyph range. When that
// file is missing or is no font, the GUI library's default font stands in. Adds to the current
// GUI context's font atlas before its first frame and builds it; answers whether the Chinese font was used.
bool LoadInterfaceFont(const std::filesystem::path& font_file = kInterfaceFontFile);
