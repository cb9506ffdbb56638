#pragma once

#include <string_view>

class HmiProjectModel;
struct HmiPage;
struct ImVec2;

namespace hmi {

struct EditorState;
class VectorHost;

// The window "向量图库" while the editor state's show_vector_library is set: the symbol grid, its
// drag onto the designer, inserting, replacing and the SVG import.
void DrawVectorLibrary(HmiProjectModel& model, EditorState& editor, VectorHost& host, bool& modified);

}  // namespace hmi

// What the grid of "向量图库" shows: category 0 all, else symbol group category - 1; a non-empty
// search must occur, case-sensitively, in the symbol's Chinese name, a space and its keyword.
bool VectorSymbolShown(int symbol, int category, std::string_view search);

// Tiles per row for the available width.
int VectorGridColumns(float available_width);

// Where "插入页面中心" puts the top-left corner of the 100 x 100 widget: the page centre, never
// left of or above the page origin.
ImVec2 VectorInsertPoint(const HmiPage& page);
