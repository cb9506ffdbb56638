#pragma once

#include <imgui/imgui.h>

#include "display/hmi_image.h"

// Draws the part uv_min..uv_max of a loaded picture onto min..max, band by band when the picture
// is held in several textures.
void AddPicture(ImDrawList& list, const HmiImage& image, ImVec2 min, ImVec2 max, ImVec2 uv_min = ImVec2(0.0f, 0.0f),
                ImVec2 uv_max = ImVec2(1.0f, 1.0f));

// The picture as an item of the current window, like ImGui::Image.
void PictureItem(const HmiImage& image, ImVec2 size);
