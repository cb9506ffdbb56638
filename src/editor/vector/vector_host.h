#pragma once

#include <filesystem>

namespace hmi {

// What the vector library and the SVG import need from the rest of the program.
class VectorHost {
public:
    virtual ~VectorHost() = default;

    // The host's SVG file chooser: whether one is installed, and a chosen file (empty when
    // cancelled).
    virtual bool HasSvgChooser() const = 0;
    virtual std::filesystem::path ChooseSvgFile() = 0;
    // A symbol dragged out of the library takes the place of a library component being dragged.
    virtual void DropComponentDrag() = 0;
};

}  // namespace hmi
