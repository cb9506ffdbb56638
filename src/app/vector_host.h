#pragma once

#include "editor/vector/vector_host.h"

class RuntimeHmi;

// The vector library's host port over the whole program.
class AppVectorHost final : public hmi::VectorHost {
public:
    explicit AppVectorHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    bool HasSvgChooser() const override;
    std::filesystem::path ChooseSvgFile() override;
    void DropComponentDrag() override;

private:
    RuntimeHmi& hmi_;
};
