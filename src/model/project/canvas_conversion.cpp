#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/project/model_log.h"
#include "model/project/project_model.h"

namespace {

// A far-off widget scaled up can overflow a float; infinity must not enter the model, since the
// project file cannot hold it.
float KeepFinite(float value) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    return std::clamp(value, -kLargest, kLargest);
}

}  // namespace

// Scales every normal page to a new design resolution, keeping the aspect ratio and centring
// the content; popup and common pages keep their geometry.
bool HmiProjectModel::ConfigureCanvas(float width, float height, bool follow_theme, std::string& message) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 320.0f || width > 16384.0f || height < 240.0f ||
        height > 16384.0f) {
        message = "画布分辨率必须在 320×240 到 16384×16384 之间";
        return false;
    }
    // Marked before the loop: a page that stops it leaves the pages before it converted.
    MarkChanged(MaskOf(RecordCollection::Pages) | MaskOf(RecordCollection::Widgets));
    bool converted_any = false;
    for (HmiPage& page : pages.MutableAll()) {
        if (page.popup || page.common) continue;
        const float w = page.design_width;
        const float h = page.design_height;
        if (!std::isfinite(w) || !std::isfinite(h) || w <= 0.0f || h <= 0.0f) {
            message = "页面设计尺寸无效，无法转换画布";
            return false;
        }
        const float s = std::min(width / w, height / h);
        const float ox = (width - s * w) / 2.0f;
        const float oy = (height - s * h) / 2.0f;
        // A design size so small that the scale overflows is as unusable as a zero one.
        if (!std::isfinite(s) || !std::isfinite(ox) || !std::isfinite(oy)) {
            message = "页面设计尺寸无效，无法转换画布";
            return false;
        }
        for (HmiWidget& widget : widgets.MutableAll()) {
            if (widget.page_id != page.id) continue;
            widget.x = KeepFinite(s * widget.x + ox);
            widget.y = KeepFinite(s * widget.y + oy);
            widget.width = KeepFinite(std::max(s * widget.width, 1.0f));
            widget.height = KeepFinite(std::max(s * widget.height, 1.0f));
            widget.font_size = KeepFinite(std::max(s * widget.font_size, 8.0f));
            widget.border_width = KeepFinite(std::max(s * widget.border_width, 0.0f));
            widget.corner_radius = KeepFinite(std::max(s * widget.corner_radius, 0.0f));
        }
        page.design_width = width;
        page.design_height = height;
        page.follow_theme = follow_theme;
        converted_any = true;
    }
    if (!converted_any) {
        message = "工程中没有可配置的普通页面";
        return false;
    }
    ++edit_generation;
    message.clear();
    LogModelInfo("HmiEditor", "project_canvas_configured=" + std::to_string(static_cast<long long>(width)) + "x" +
                                  std::to_string(static_cast<long long>(height)));
    return true;
}
