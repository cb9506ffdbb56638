/*
 * Turns an image reference into a texture, or into the reason there is none, and draws the result
 * in a box. DrawImage resolves its reference anew on every call, so a picture still loading
 * appears once a later call gets its texture. Failures travel as a null texture with the text in
 * the error field.
 */
#include <imgui/imgui.h>

#include <exception>

#include "display/display_state.h"
#include "display/image_fit.h"
#include "display/picture_drawing.h"
#include "display/runtime_display.h"
#include "model/project/project_model.h"
#include "model/storage/image_reference.h"

HmiImage hmi::ResolveImage(const HmiProjectModel& model, const DisplayState& display, const std::string& reference) {
    if (reference.empty()) return HmiImage{nullptr, 0, 0, "未选择图片"};
    if (!display.load_image) return HmiImage{nullptr, 0, 0, "未连接图像服务"};
    try {
        const ImageReferenceTarget target = ResolveImageReference(model.ProjectFolder(), reference);
        if (!target.error.empty()) return HmiImage{nullptr, 0, 0, target.error};
        return display.load_image(target.path);
    } catch (const std::exception&) {
        // A standard exception from resolving or loading ends here as a text, so it cannot unwind
        // through a half-built ImGui window.
        return HmiImage{nullptr, 0, 0, "图片路径或加载异常"};
    }
}

void hmi::DrawImage(const HmiProjectModel& model, const DisplayState& display, const std::string& reference,
                    int image_mode, ImVec2 min, ImVec2 max, bool placeholder) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const HmiImage image = ResolveImage(model, display, reference);
    if (image.texture != nullptr) {
        // The fit is relative to the box, so min is added back below.
        const ImageFit fit = FitImageRect(max.x - min.x, max.y - min.y, image.width, image.height, image_mode);
        AddPicture(list, image, ImVec2(min.x + fit.x, min.y + fit.y),
                   ImVec2(min.x + fit.x + fit.width, min.y + fit.y + fit.height), ImVec2(fit.u_min, fit.v_min),
                   ImVec2(fit.u_max, fit.v_max));
        return;
    }
    if (!placeholder) return;
    // Clips to the box, so a long message is cut at its edge.
    list.PushClipRect(min, max, true);
    list.AddRect(min, max, 0xFF4173BEu, 0.0f, 0, 1.0f);
    list.AddText(ImVec2(min.x + 6.0f, min.y + 6.0f), 0xFF6EB4F0u, image.error.c_str());
    list.PopClipRect();
}
