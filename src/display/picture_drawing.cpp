/*
 * Draws a picture as one texture, or as stacked bands each cut to the wanted uv range and
 * stretched over its share of the target rectangle. PictureItem first reserves the space in the
 * window's layout, then draws into the rectangle it was given.
 */
#include "display/picture_drawing.h"

#include <algorithm>

void AddPicture(ImDrawList& list, const HmiImage& image, ImVec2 min, ImVec2 max, ImVec2 uv_min, ImVec2 uv_max) {
    const float span = uv_max.y - uv_min.y;
    if (image.bands.empty() || image.height <= 0 || span <= 0.0f) {
        list.AddImage(image.texture, min, max, uv_min, uv_max);
        return;
    }
    const float height = static_cast<float>(image.height);
    int top = 0;
    for (const HmiImageBand& band : image.bands) {
        const float band_top = static_cast<float>(top) / height;
        const float band_bottom = static_cast<float>(top + band.rows) / height;
        top += band.rows;
        const float shown_top = std::max(band_top, uv_min.y);
        const float shown_bottom = std::min(band_bottom, uv_max.y);
        // This also passes over a band of no rows, before the division by band.rows below.
        if (shown_bottom <= shown_top) continue;
        // Neighbouring bands compute their shared edge alike, so no seam opens between them.
        const float y0 = min.y + (shown_top - uv_min.y) / span * (max.y - min.y);
        const float y1 = min.y + (shown_bottom - uv_min.y) / span * (max.y - min.y);
        // Turns a v of the picture into one of the band: with 1000 rows, a band of 250 from row
        // 500 has scale 4, so 0.6 becomes 0.4.
        const float scale = height / static_cast<float>(band.rows);
        list.AddImage(band.texture, ImVec2(min.x, y0), ImVec2(max.x, y1),
                      ImVec2(uv_min.x, (shown_top - band_top) * scale),
                      ImVec2(uv_max.x, (shown_bottom - band_top) * scale));
    }
}

void PictureItem(const HmiImage& image, ImVec2 size) {
    ImGui::Dummy(size);
    AddPicture(*ImGui::GetWindowDrawList(), image, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}
