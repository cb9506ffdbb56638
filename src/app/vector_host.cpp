#include "app/vector_host.h"

#include "app/runtime_hmi.h"
#include "exchange/component_library_state.h"

bool AppVectorHost::HasSvgChooser() const { return static_cast<bool>(hmi_.choose_svg_file); }

// An empty chooser throws as calling it did before, and the import reports that text.
std::filesystem::path AppVectorHost::ChooseSvgFile() { return hmi_.choose_svg_file(); }

void AppVectorHost::DropComponentDrag() { hmi_.component_library->component_drag_path.clear(); }
