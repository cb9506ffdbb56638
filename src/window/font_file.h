#pragma once

#include <filesystem>
#include <vector>

// The font every text of the workbench is drawn in.
inline const std::filesystem::path kInterfaceFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The bytes of a TrueType, OpenType or collection file; empty when the file cannot be read, is
// larger than 64 MiB or is no font (the GUI library stops the program on anything else, so
// other files never reach it).
std::vector<char> ReadFontFile(const std::filesystem::path& file);
