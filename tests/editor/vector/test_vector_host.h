#pragma once

#include <filesystem>

#include "editor/vector/vector_host.h"

// The vector library's host in a test: a chooser that is installed or not and answers
// `chosen_file`, and a count of the component drags the library dropped.
class TestVectorHost final : public hmi::VectorHost {
public:
    bool HasSvgChooser() const override { return svg_chooser; }
    std::filesystem::path ChooseSvgFile() override { return chosen_file; }
    void DropComponentDrag() override { ++component_drags_dropped; }

    bool svg_chooser = false;
    std::filesystem::path chosen_file;
    int component_drags_dropped = 0;
};
