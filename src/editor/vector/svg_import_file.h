#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class HmiProjectModel;

namespace hmi {
struct EditorState;
class VectorHost;
}  // namespace hmi

inline constexpr std::uintmax_t kMaxSvgImportBytes = 262144;

// The bytes of an SVG file chosen for the editable import: the extension must be ".svg" in any
// letter case and the file at most 256 KiB, checked before anything is read. False with the
// reason otherwise; file-system errors throw with their own text.
bool ReadSvgImportFile(const std::filesystem::path& path, std::string& bytes, std::string& message);

// "SVG → 可编辑…": asks the image-file chooser for a file, reads and imports it; the outcome lands
// in the editor state's vector_message. A cancelled choice does nothing. True when the project changed.
bool RunSvgImport(HmiProjectModel& model, hmi::EditorState& editor, hmi::VectorHost& host);
