#pragma once

#include <cstddef>
#include <vector>

#include <imgui.h>

// A copy of one frame's draw data that tells whether another frame draws exactly the same: the
// same vertices, indices and commands in the same lists, at the same size, offset and scale.
// Comparing bytes is far cheaper than digesting every triangle into the tiles it reaches.
class KeptDrawData {
public:
    bool Same(const ImDrawData& data, int width, int height) const;
    // Keeps `data`, which must hold no draw callback: what one paints is not in the data.
    void Keep(const ImDrawData& data, int width, int height);
    void Forget() { kept_ = false; }

private:
    struct Command {
        ImVec4 clip;
        ImTextureID texture = nullptr;
        unsigned int vertex_offset = 0;
        unsigned int index_offset = 0;
        unsigned int count = 0;
    };
    struct List {
        std::size_t vertices = 0;
        std::size_t indices = 0;
        std::size_t commands = 0;
    };

    bool kept_ = false;
    int width_ = 0;
    int height_ = 0;
    ImVec2 offset_;
    ImVec2 scale_;
    std::vector<List> lists_;
    std::vector<ImDrawVert> vertices_;
    std::vector<ImDrawIdx> indices_;
    std::vector<Command> commands_;
};
