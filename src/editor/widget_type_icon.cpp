/*
 * Draws a small symbol for a widget type straight into an ImGui draw list, so nothing here takes
 * part in layout or input. The rectangle is reduced to a centre and one unit length, and shapes
 * are placed as multiples of that unit, apart from some fixed pixel insets and radii. Later calls
 * paint over earlier ones, so backgrounds come before knobs, marks and text. Some parts use fixed
 * colours and ignore the caller's.
 */
#include "editor/widget_type_icon.h"

#include <algorithm>

#include "model/records/enumerations.h"

namespace {

// AddText takes the top left corner, so half the measured size is subtracted.
void CentredText(ImDrawList& list, ImVec2 centre, const char* text, ImU32 color) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    list.AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), color, text);
}

void Play(ImDrawList& list, ImVec2 c, float r) {
    list.AddTriangleFilled(ImVec2(c.x - r * 0.7f, c.y - r), ImVec2(c.x - r * 0.7f, c.y + r), ImVec2(c.x + r, c.y),
                           0xff69d72du);
}

void Stop(ImDrawList& list, ImVec2 c, float r) {
    list.AddRectFilled(ImVec2(c.x - r * 0.8f, c.y - r * 0.8f), ImVec2(c.x + r * 0.8f, c.y + r * 0.8f), 0xff444bebu);
}

}  // namespace

void DrawWidgetTypeIcon(ImDrawList& list, int type, ImVec2 min, ImVec2 max, ImU32 color) {
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    // The frame below is 4r wide, 0.96 of the shorter side, so it fits even a square. A 60 by 40
    // rectangle gives r 9.6 and a frame of 38.4 by 24.96.
    const float r = 0.24f * std::min(max.x - min.x, max.y - min.y);
    const ImVec2 inner_min(c.x - 2 * r, c.y - 1.3f * r);
    const ImVec2 inner_max(c.x + 2 * r, c.y + 1.3f * r);
    switch (type) {
    case kHmiWidgetText: CentredText(list, c, "Aa", color); break;
    case kHmiWidgetNumericDisplay:
    case kHmiWidgetNumericInput:
        list.AddRect(inner_min, inner_max, color, 4.0f);
        CentredText(list, c, type == kHmiWidgetNumericInput ? "123|" : "123", color);
        break;
    case kHmiWidgetLamp:
        list.AddCircle(c, r + 4.0f, 0xffe1cdb4u);
        list.AddCircleFilled(c, r, color);
        break;
    case kHmiWidgetButton:
        list.AddRectFilled(inner_min, inner_max, color, 7.0f);
        list.AddCircleFilled(c, 4.0f, 0xffffffffu);
        break;
    case kHmiWidgetToggleSwitch:
        list.AddRectFilled(ImVec2(c.x - 2 * r, c.y - r * 0.6f), ImVec2(c.x + 2 * r, c.y + r * 0.6f), 0xff695541u, r);
        list.AddCircleFilled(ImVec2(c.x + 1.4f * r, c.y), r * 0.55f, color);
        break;
    case kHmiWidgetMeter:
        // Screen y grows downwards, so pi to two pi is the upper half. Its centre lies r below the
        // icon's, which puts the top of the arc 0.6r above the middle.
        list.PathArcTo(ImVec2(c.x, c.y + r), 1.6f * r, 3.14159f, 6.28318f);
        list.PathStroke(color, 0, 2.0f);
        list.AddLine(ImVec2(c.x, c.y + r), ImVec2(c.x + r, c.y - 0.2f * r), color, 2.0f);
        break;
    case kHmiWidgetProgressBar:
        list.AddRect(ImVec2(c.x - 2 * r, c.y - 0.5f * r), ImVec2(c.x + 2 * r, c.y + 0.5f * r), color);
        // The fill ends 0.4r right of centre, about 60 % of the bar's 4r.
        list.AddRectFilled(ImVec2(c.x - 2 * r + 2, c.y - 0.5f * r + 2), ImVec2(c.x + 0.4f * r, c.y + 0.5f * r - 2),
                           color);
        break;
    case kHmiWidgetGroupBox:
        list.AddRect(inner_min, inner_max, color);
        list.AddLine(ImVec2(inner_min.x, inner_min.y + 0.6f * r), ImVec2(inner_max.x, inner_min.y + 0.6f * r),
                     0xff372d23u, 2.0f);
        break;
    case kHmiWidgetImage:
    case kHmiWidgetVisionDisplay:
        list.AddRect(inner_min, inner_max, color);
        if (type == kHmiWidgetImage)
            list.AddCircleFilled(ImVec2(c.x + r, c.y - 0.5f * r), 0.3f * r, color);
        else
            list.AddCircleFilled(ImVec2(c.x + r, c.y - 0.5f * r), 2.5f, color);
        list.AddTriangleFilled(ImVec2(inner_min.x + 2, inner_max.y - 2), ImVec2(c.x - 0.3f * r, c.y - 0.4f * r),
                               ImVec2(c.x + 0.8f * r, inner_max.y - 2), color);
        break;
    case kHmiWidgetVisionStart: Play(list, c, r); break;
    case kHmiWidgetVisionStop: Stop(list, c, r); break;
    case kHmiWidgetAlarmBox:
        list.AddTriangleFilled(ImVec2(c.x, c.y - 1.3f * r), ImVec2(c.x - 1.4f * r, c.y + r),
                               ImVec2(c.x + 1.4f * r, c.y + r), 0xff23aaf5u);
        CentredText(list, ImVec2(c.x, c.y + 0.1f * r), "!", 0xff192328u);
        break;
    case kHmiWidgetVisionStartStop:
        // At 0.7 scale the triangle ends 0.3r left of centre and the square begins 0.44r right of
        // it, so they stay apart.
        Play(list, ImVec2(c.x - r, c.y), 0.7f * r);
        Stop(list, ImVec2(c.x + r, c.y), 0.7f * r);
        break;
    case kHmiWidgetSystemTime:
        list.AddCircle(c, 1.3f * r, color, 0, 2.0f);
        list.AddLine(c, ImVec2(c.x, c.y - r), color, 2.0f);
        list.AddLine(c, ImVec2(c.x + 0.7f * r, c.y), color, 2.0f);
        break;
    // Unknown types leave the rectangle empty.
    default: break;
    }
}
