/*
 * Draws panel, data, meter, lamp and gauge faces into an ImGui draw list from a widget record, a
 * rectangle and a scale. Panel-like faces copy a few fields into a small look, adjust it for the
 * chosen style, and then layer shapes around one common panel routine that also places the text.
 * Lamps draw a shape first and their state text over it. Gauges reuse the meter face with empty
 * text, add a bar or dial, and put the label on last. Later calls cover earlier ones, so the order
 * of drawing is part of each design.
 */
#include "display/widget_faces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "display/widget_colors.h"
#include "model/records/enumerations.h"
#include "window/sized_text.h"

namespace hmi {
namespace {

// Fill of a lamp whose value is not valid, used in place of its state background.
constexpr std::uint32_t kLampGreyFill = 0xff56504bu;
constexpr std::uint32_t kLampGreyText = 0xffcdc8c3u;

ImVec2 Add(ImVec2 a, float dx, float dy) { return ImVec2(a.x + dx, a.y + dy); }

// Font size follows the zoom but stays within 5 to 200 pixels: size 16 at scale 0.25 would be 4
// and becomes 5.
float TextPixels(const HmiWidget& widget, float scale) { return std::clamp(scale * widget.font_size, 5.0f, 200.0f); }

// At least one pixel, even for a border width of 0. Whether a border is wanted at all has to be
// tested on border_width itself.
float Thickness(const HmiWidget& widget, float scale) { return std::max(widget.border_width * scale, 1.0f); }

// What a face style changes on its private copy of the widget: only these few fields, so the
// styles need no copy of the whole record.
struct PanelLook {
    // Borrowed, not owned: the widget has to outlive the look. Font size and foreground are still
    // read through it.
    const HmiWidget* widget = nullptr;
    float corner_radius = 0.0f;
    float border_width = 0.0f;
    bool transparent = false;
    // 0 is left, 2 is right, and other values centre the text.
    int text_align = 1;
};

// The look keeps the widget's address, so do not pass a temporary that dies before the drawing is
// done.
PanelLook LookOf(const HmiWidget& widget) {
    return {&widget, widget.corner_radius, widget.border_width, widget.background_transparent, widget.text_align};
}

float Thickness(const PanelLook& look, float scale) { return std::max(look.border_width * scale, 1.0f); }

std::uint32_t Shift(std::uint32_t color, float delta) { return ShiftColor(color, delta); }

// Text placed inside min..max by `text_align` and clipped to it.
void DrawPlacedText(ImDrawList& list, const PanelLook& look, ImVec2 min, ImVec2 max, std::string_view text,
                    std::uint32_t color, float scale) {
    if (text.empty()) return;
    // The position depends on the text's measured size, so it is worked out in a callback that
    // receives that size.
    DrawPlacedSizedText(list, text, TextPixels(*look.widget, scale), color, min, max, [&](ImVec2 size) {
        // Centred unless one of the next two lines replaces it: between 10 and 110 a text 40 wide
        // starts at 40.
        float x = (min.x + max.x - size.x) * 0.5f;
        if (look.text_align == 0) x = min.x + 4.0f * scale;
        if (look.text_align == 2) x = max.x - size.x - 4.0f * scale;
        return ImVec2(x, (min.y + max.y - size.y) * 0.5f);
    });
}

// The plain panel of a look: background and border unless transparent, then the text.
void DrawLookPanel(ImDrawList& list, const PanelLook& look, ImVec2 min, ImVec2 max, std::string_view text,
                   std::uint32_t fill, std::uint32_t text_color, float scale) {
    const float rounding = look.corner_radius * scale;
    // Transparency drops the background and the border together; the text below is drawn either
    // way.
    if (!look.transparent) {
        list.AddRectFilled(min, max, fill, rounding);
        if (look.border_width > 0.0f)
            list.AddRect(min, max, look.widget->foreground, rounding, 0, Thickness(look, scale));
    }
    DrawPlacedText(list, look, min, max, text, text_color, scale);
}

// Takes the look by value, so the caller's look keeps its own transparency. The fill is passed on
// but not painted, because the panel part is skipped.
void DrawTextOnly(ImDrawList& list, PanelLook look, ImVec2 min, ImVec2 max, std::string_view text, std::uint32_t fill,
                  std::uint32_t text_color, float scale) {
    look.transparent = true;
    DrawLookPanel(list, look, min, max, text, fill, text_color, scale);
}

// The points must form a convex outline. ImGui also wants them clockwise on screen for its
// smoothed edges.
void AddPolygon(ImDrawList& list, const ImVec2* points, int count, std::uint32_t fill) {
    list.AddConvexPolyFilled(points, count, fill);
}

// Styles end in one of two ways. Those that return have already drawn their text, through the
// panel or the text-only routine. Those that break have painted just a background, and the shared
// call after the switch adds the text. A new style must follow one of the two, or its text is
// missing or drawn twice.
void DrawFaceStyle(ImDrawList& list, PanelLook& face, int style, ImVec2 min, ImVec2 max, std::string_view text,
                   std::uint32_t fill, std::uint32_t tc, float s) {
    const float w = max.x - min.x;
    const float h = max.y - min.y;
    const float r = face.corner_radius * s;
    const float t = Thickness(face, s);
    const ImVec2 mid((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    switch (style) {
    case 3:
        // An outline style: the fill colour goes into the frame, and the interior stays unpainted.
        DrawTextOnly(list, face, min, max, text, fill, tc, s);
        list.AddRect(min, max, fill, r, 0, t);
        return;
    case 4:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        // Light upper edge and dark lower edge give a raised look. The lines stop r short of the
        // corners to spare the rounding, and the t / 2 shift keeps their thickness inside the
        // rectangle.
        list.AddLine(ImVec2(min.x + r, min.y + t / 2), ImVec2(max.x - r, min.y + t / 2), Shift(fill, 0.32f), t);
        list.AddLine(ImVec2(min.x + r, max.y - t / 2), ImVec2(max.x - r, max.y - t / 2), Shift(fill, -0.32f), t);
        return;
    case 5: DrawLookPanel(list, face, min, max, text, Shift(fill, -0.22f), tc, s); return;
    case 6:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        // Inset by the border thickness so the border stays visible. The radius shrinks by the
        // same amount to follow the inner curve, and is held at 0 when the border is thicker than
        // the corner radius.
        list.AddRectFilled(Add(min, t, t), ImVec2(max.x - t, min.y + 0.42f * h), Shift(fill, 0.20f),
                           std::max(r - t, 0.0f), ImDrawFlags_RoundCornersTop);
        return;
    case 7:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        list.AddRect(min, max, Shift(fill, 0.30f), r, 0, t);
        // A second, darker frame 4 * s inside the first makes a double border.
        list.AddRect(Add(min, 4 * s, 4 * s), Add(max, -4 * s, -4 * s), Shift(fill, -0.28f), std::max(r - 3 * s, 0.0f),
                     0, t);
        return;
    case 8:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        // Side stripe three borders wide but at least 5 pixels, so it stays visible when zoomed
        // out.
        list.AddRectFilled(min, ImVec2(min.x + std::max(3 * t, 5.0f), max.y), Shift(fill, 0.32f), r,
                           ImDrawFlags_RoundCornersLeft);
        return;
    case 9:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        list.AddRectFilled(ImVec2(min.x, max.y - std::max(3 * t, 4.0f)), max, Shift(fill, 0.32f));
        return;
    case 10:
        // Painted before the panel, which then covers all but a rim of 2 * s. It reaches outside
        // min..max, and the larger radius keeps the rim even around the corners.
        list.AddRectFilled(Add(min, -2 * s, -2 * s), Add(max, 2 * s, 2 * s), Shift(fill, 0.22f), r + 2 * s);
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        return;
    case 11:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        list.AddCircleFilled(ImVec2(min.x + 0.25f * h, mid.y), std::min(10 * s, 0.16f * h), Shift(fill, 0.40f));
        return;
    case 12:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        list.AddLine(min, ImVec2(max.x, min.y), Shift(fill, 0.30f), 2 * t);
        return;
    case 13:
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        list.AddTriangleFilled(ImVec2(max.x - 0.26f * h, min.y), ImVec2(max.x, min.y), max, Shift(fill, 0.22f));
        return;
    case 15:
        // A drop shadow has to come before the panel. It is shifted right and down, so it extends
        // beyond max by 2 * s and 3 * s.
        list.AddRectFilled(Add(min, 2 * s, 3 * s), Add(max, 2 * s, 3 * s), Shift(fill, -0.35f), r);
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        return;
    case 16: {
        // The top band is shifted from the lifted colour, not from the fill, so it ends up about
        // 0.24 lighter than the fill where no channel clamps.
        const std::uint32_t lifted = Shift(fill, 0.06f);
        DrawLookPanel(list, face, min, max, text, lifted, tc, s);
        list.AddRectFilled(min, ImVec2(max.x, min.y + 0.34f * h), Shift(lifted, 0.18f), r, ImDrawFlags_RoundCornersTop);
        return;
    }
    case 17:
        // A dark plate at full size, then the panel inset by 3 * s. The text is placed within the
        // smaller panel.
        list.AddRectFilled(min, max, Shift(fill, -0.28f), r);
        DrawLookPanel(list, face, Add(min, 3 * s, 3 * s), Add(max, -3 * s, -3 * s), text, fill, tc, s);
        return;
    case 18:
        DrawTextOnly(list, face, min, max, text, fill, tc, s);
        list.AddLine(ImVec2(min.x + 3 * s, max.y - t), ImVec2(max.x - 3 * s, max.y - t), fill, 2 * t);
        return;
    case 19:
        face.border_width = 0.0f;
        DrawTextOnly(list, face, min, max, text, fill, tc, s);
        return;
    case 20:
        // From here to style 27 the background is painted directly and the text follows after the
        // switch, so it lies over the decoration.
        list.AddRectFilled(min, max, Shift(fill, -0.20f), r);
        list.AddRect(Add(min, 2 * s, 2 * s), Add(max, -2 * s, -2 * s), Shift(fill, 0.30f), r, 0, t);
        break;
    case 21:
        list.AddRectFilled(min, max, Shift(fill, -0.15f), r);
        list.AddRectFilled(ImVec2(min.x + 0.08f * h, min.y + 0.14f * h), ImVec2(min.x + 0.72f * h, max.y - 0.14f * h),
                           Shift(fill, 0.26f), 0.12f * h);
        break;
    case 22:
        list.AddRectFilled(min, max, Shift(fill, -0.10f), r);
        list.AddTriangleFilled(min, ImVec2(min.x + 0.72f * h, min.y), ImVec2(min.x, min.y + 0.72f * h),
                               Shift(fill, 0.35f));
        break;
    case 23: {
        // Size of the cut corners, limited by both sides: 200 x 50 gives min(16, 10) = 10. The
        // eight points then run clockwise from the top edge, as the filled polygon needs.
        const float c = std::min(0.08f * w, 0.2f * h);
        const ImVec2 points[8] = {{min.x + c, min.y}, {max.x - c, min.y}, {max.x, min.y + c}, {max.x, max.y - c},
                                  {max.x - c, max.y}, {min.x + c, max.y}, {min.x, max.y - c}, {min.x, min.y + c}};
        AddPolygon(list, points, 8, Shift(fill, -0.08f));
        list.AddPolyline(points, 8, Shift(fill, 0.32f), ImDrawFlags_Closed, t);
        break;
    }
    case 24:
        list.AddRectFilled(min, max, Shift(fill, -0.30f), r);
        // The scale must be positive here, since x advances by 7 * s per dot.
        for (float x = min.x + 8 * s; x < max.x - 3 * s; x += 7 * s)
            list.AddCircleFilled(ImVec2(x, max.y - 7 * s), 1.2f * s, Shift(fill, 0.38f));
        break;
    case 25: {
        list.AddRectFilled(min, max, Shift(fill, 0.04f), r);
        // The floor keeps the stripes apart at small scales: s = 1 gives 14 pixels, s = 0.25 gives
        // 8 instead of 3.5.
        const float step = 2.0f * std::max(7 * s, 4.0f);
        // Each stripe runs h to the right over the height h, so at 45 degrees. Starting h to the
        // left of min.x fills the lower left corner. Stripes overrun both sides, so cutting them
        // at the edge takes a clip rectangle, such as the one a gauge pushes.
        for (float x = min.x - h; x < max.x; x += step)
            list.AddLine(ImVec2(x, min.y), ImVec2(x + h, max.y), Shift(fill, 0.16f), std::max(s, 1.0f));
        break;
    }
    case 26:
        list.AddRectFilled(min, max, Shift(fill, -0.18f), r);
        list.AddRect(min, max, Shift(fill, 0.42f), r, 0, std::max(2 * s, t));
        break;
    case 27:
        // Half the height as radius gives round ends whatever the corner radius of the widget.
        list.AddRectFilled(min, max, Shift(fill, -0.08f), 0.5f * h);
        list.AddCircleFilled(ImVec2(max.x - 0.42f * h, mid.y), 0.28f * h, Shift(fill, 0.32f));
        // An arrowhead pointing right in the text colour. Its centre of mass, about 0.417 * h from
        // the right edge, nearly matches the circle's 0.42 * h.
        list.AddTriangleFilled(ImVec2(max.x - 0.5f * h, mid.y - 0.126f * h),
                               ImVec2(max.x - 0.5f * h, mid.y + 0.126f * h), ImVec2(max.x - 0.25f * h, mid.y), tc);
        break;
    default:  // 0, 1, 2, 14: the panel alone with the corners set above
        DrawLookPanel(list, face, min, max, text, fill, tc, s);
        return;
    }
    // Reached by the styles that left the switch with break, which still lack their text.
    DrawTextOnly(list, face, min, max, text, fill, tc, s);
}

void DrawWithStyle(ImDrawList& list, const HmiWidget& widget, int style, ImVec2 min, ImVec2 max, std::string_view text,
                   std::uint32_t fill, std::uint32_t tc, float s) {
    // A private copy: the style may change its corners without touching the widget record.
    PanelLook face = LookOf(widget);
    // Out-of-range styles from a record take the nearest valid one instead of falling to the
    // default panel.
    const int v = std::clamp(style, 0, kFaceStyleCount - 1);
    const float h = max.y - min.y;
    if (v == 1 || v == 14) face.corner_radius = h / 2.0f;
    // Corner overrides must precede the call below, which derives its rounding from the look at
    // its start.
    if (v == 2 || v == 9 || v == 12 || v == 13 || v == 18) face.corner_radius = 0.0f;
    DrawFaceStyle(list, face, v, min, max, text, fill, tc, s);
}

// Lamp shapes drawn before its text.
void DrawLampShape(ImDrawList& list, const HmiWidget& widget, int style, int state, ImVec2 min, ImVec2 max,
                   std::uint32_t fill, float s) {
    const float w = max.x - min.x;
    const float h = max.y - min.y;
    const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    // Uses the shorter side, so round lamps stay round: 100 x 60 gives a radius of 27, with 3
    // pixels to spare above and below.
    const float r = 0.45f * std::min(w, h);
    const float rounding = widget.corner_radius * s;
    const float line = std::max(widget.border_width * s, 1.0f);
    // Kept apart from the line width, which is never below 1. The round and rectangular borders
    // obey this flag; the diamond, octagon and triangle draw their edge regardless.
    const bool border = widget.border_width > 0.0f;
    const std::uint32_t edge = widget.foreground;
    auto round_border = [&] {
        if (border) list.AddCircle(c, r, edge, 0, line);
    };
    auto rect_border = [&] {
        if (border) list.AddRect(min, max, edge, rounding, 0, line);
    };
    // One pixel more than the border line, so a border drawn on the same radius leaves some of the
    // ring's colour visible.
    const float ring = std::max(widget.border_width * s + 1.0f, 2.0f);
    switch (style) {
    case 0:
    case 14:
        list.AddCircleFilled(c, r, fill);
        round_border();
        break;
    case 1:
    case 2:
        list.AddRectFilled(min, max, fill, rounding);
        rect_border();
        break;
    case 3: {
        const float d = 0.44f * std::min(w, h);
        const ImVec2 p[4] = {{c.x, c.y - d}, {c.x + d, c.y}, {c.x, c.y + d}, {c.x - d, c.y}};
        list.AddConvexPolyFilled(p, 4, fill);
        list.AddPolyline(p, 4, edge, ImDrawFlags_Closed, line);
        break;
    }
    case 4:
    case 17:
        // The darker disc goes first; the bright one at 0.72 of its radius leaves it showing as a
        // rim.
        list.AddCircleFilled(c, r, ShiftColor(fill, -0.35f));
        list.AddCircleFilled(c, 0.72f * r, fill);
        round_border();
        break;
    case 5:
        // Back to front: a lighter halo 4 * s wider than the lamp, the lamp, then a small
        // highlight towards the upper left.
        list.AddCircleFilled(c, r + 4 * s, ShiftColor(fill, 0.18f));
        list.AddCircleFilled(c, r, fill);
        list.AddCircleFilled(ImVec2(c.x - 0.28f * r, c.y - 0.28f * r), 0.2f * r, ShiftColor(fill, 0.45f));
        round_border();
        break;
    case 6:
        list.AddCircle(c, r, fill, 0, ring);
        list.AddCircleFilled(c, 0.56f * r, ShiftColor(fill, -0.28f));
        round_border();
        break;
    case 7:
    case 18: {
        // Half the bar's height, so the bar is never thinner than 6 pixels. Style 7 rounds its
        // ends and style 18 leaves them square.
        const float half = std::max(0.12f * h, 3.0f);
        list.AddRectFilled(ImVec2(min.x, c.y - half), ImVec2(max.x, c.y + half), fill, style == 7 ? 0.15f * h : 0.0f);
        rect_border();
        break;
    }
    case 8:
    case 12: {
        // The same bar turned upright, sized from the width; style 12 is the rounded one.
        const float half = std::max(0.12f * w, 3.0f);
        list.AddRectFilled(ImVec2(c.x - half, min.y), ImVec2(c.x + half, max.y), fill,
                           style == 12 ? 0.12f * std::min(w, h) : 0.0f);
        rect_border();
        break;
    }
    case 9:
    case 15: {
        ImVec2 p[8];
        for (int k = 0; k < 8; ++k) {
            // Corners lie every 45 degrees starting at -22.5, which puts flat sides at the top,
            // bottom, left and right. With y pointing down, growing angles run clockwise on
            // screen.
            const float a = k * std::numbers::pi_v<float> / 4 - std::numbers::pi_v<float> / 8;
            p[k] = ImVec2(c.x + 0.44f * std::min(w, h) * std::cos(a), c.y + 0.44f * std::min(w, h) * std::sin(a));
        }
        list.AddConvexPolyFilled(p, 8, fill);
        list.AddPolyline(p, 8, edge, ImDrawFlags_Closed, line);
        break;
    }
    case 10:
        list.AddRectFilled(min, max, ShiftColor(fill, -0.30f), rounding);
        // The inner face leaves a dark frame 4 * s wide, with its radius reduced to suit and not
        // below 0.
        list.AddRectFilled(Add(min, 4 * s, 4 * s), Add(max, -4 * s, -4 * s), fill, std::max(rounding - 3 * s, 0.0f));
        rect_border();
        break;
    case 11:
        // Three lights from top to bottom, of which one is lit. States wrap round: state 4 lights
        // the middle one, as 4 % 3 is 1. The caller passes a clamped state, so the remainder is
        // not negative.
        for (int k = 0; k < 3; ++k)
            list.AddCircleFilled(ImVec2(c.x, min.y + (k + 0.5f) * h / 3), std::min(0.3f * w, 0.1f * h),
                                 k == state % 3 ? fill : ShiftColor(fill, -0.45f));
        rect_border();
        break;
    case 13:
        list.AddRectFilled(ImVec2(min.x, min.y + 0.33f * h), ImVec2(max.x, max.y - 0.33f * h), fill, 0.2f * h);
        rect_border();
        break;
    case 16: {
        const ImVec2 p[3] = {
            {c.x, min.y + 0.08f * h}, {max.x - 0.08f * w, max.y - 0.08f * h}, {min.x + 0.08f * w, max.y - 0.08f * h}};
        list.AddConvexPolyFilled(p, 3, fill);
        list.AddPolyline(p, 3, edge, ImDrawFlags_Closed, line);
        break;
    }
    default:  // 19: the ring alone
        list.AddCircle(c, r, fill, 0, ring);
        round_border();
        break;
    }
}

}  // namespace

// Formats a value with fixed decimals in at most `most` characters. The fast path serves finite
// values that fit; NaN, infinity and longer texts take the slower path below.
std::string FixedText(double value, int digits, std::size_t most) {
    // Written without the format machinery, the same digits: a page shows thousands of values.
    char buffer[96];
    if (std::isfinite(value)) {
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
        // A huge number such as 1e200 overflows the buffer and reports an error; a text longer
        // than `most` fails the second test. Both fall through.
        if (error == std::errc() && static_cast<std::size_t>(end - buffer) <= most) return std::string(buffer, end);
    }
    // The first call just measures. A negative result, meaning an error, becomes an empty string.
    const int length = std::snprintf(nullptr, 0, "%.*f", digits, value);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    // The extra character is the terminating zero, which lands in the slot the string keeps for
    // it.
    std::snprintf(text.data(), text.size() + 1, "%.*f", digits, value);
    // A plain cut that can drop whole digits: 12345.678 with one decimal and `most` 4 becomes
    // "1234".
    if (text.size() > most) text.resize(most);
    return text;
}

// Fields the face painters read belong in this key, or a cached face would stay on screen after
// one of them changed. Extend it when a painter starts to read another field. The value, text,
// scale and lamp state colours are not added here, so a face that depends on them needs them in
// its key separately.
void AddFaceInputs(FaceKey& key, const HmiWidget& widget) {
    key.AddAll(widget.type, widget.button_face_style, widget.data_face_style, widget.meter_face_style,
               widget.lamp_face_style, widget.corner_radius, widget.border_width, widget.background_transparent,
               widget.foreground, widget.background, widget.style, widget.font_size, widget.text_align,
               widget.input_enabled, widget.minimum, widget.maximum, widget.decimal_digits, widget.on_background,
               widget.off_background);
}

void DrawPanel(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
               std::uint32_t fill, std::uint32_t text_color, float scale) {
    DrawLookPanel(list, LookOf(widget), min, max, text, fill, text_color, scale);
}

// This and the next two painters share all styles and differ in which style field of the widget
// they read.
void DrawWidgetFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                    std::uint32_t fill, std::uint32_t text_color, float scale) {
    DrawWithStyle(list, widget, widget.button_face_style, min, max, text, fill, text_color, scale);
}

void DrawDataFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                  std::uint32_t fill, std::uint32_t text_color, float scale) {
    DrawWithStyle(list, widget, widget.data_face_style, min, max, text, fill, text_color, scale);
}

void DrawMeterFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                   std::uint32_t fill, std::uint32_t text_color, float scale) {
    DrawWithStyle(list, widget, widget.meter_face_style, min, max, text, fill, text_color, scale);
}

// A small triangle near the top right corner, from 14 * s to 5 * s left of the edge. Widgets that
// accept input get a second one facing the other way over it.
void DrawInputMarker(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float s) {
    if (widget.background_transparent) return;
    const float x = max.x - 14 * s;
    const float y = min.y + 5 * s;
    list.AddTriangleFilled(ImVec2(x, y), ImVec2(x + 9 * s, y + 4 * s), ImVec2(x, y + 8 * s), widget.foreground);
    if (widget.input_enabled)
        list.AddTriangleFilled(ImVec2(x + 9 * s, y), ImVec2(x + s, y + 4 * s), ImVec2(x + 9 * s, y + 8 * s),
                               widget.foreground);
}

void DrawLampFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, int state, bool valid,
                  float scale) {
    // The slot indexes three per-state arrays, so it is clamped first: state -1 uses slot 0.
    const auto slot = static_cast<std::size_t>(std::clamp(state, 0, kHmiStateSlots - 1));
    const std::uint32_t fill = valid ? widget.state_backgrounds[slot] : kLampGreyFill;
    const std::uint32_t text_color = valid ? widget.state_foregrounds[slot] : kLampGreyText;
    // A transparent lamp loses its shape but still shows its text.
    if (!widget.background_transparent)
        DrawLampShape(list, widget, std::clamp(widget.lamp_face_style, 0, kLampStyleCount - 1), static_cast<int>(slot),
                      min, max, fill, scale);
    std::string_view text = "---";
    // A state without its own text shows the widget's general text. Both cases are views of
    // strings in the widget, so they hold only while the widget is unchanged.
    if (valid) text = widget.state_texts[slot].empty() ? std::string_view(widget.text) : widget.state_texts[slot];
    DrawPlacedText(list, LookOf(widget), min, max, text, text_color, scale);
}

void DrawGaugeFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, double value, bool valid,
                   float s) {
    // Requiring maximum above minimum keeps the division below from dividing by zero and also
    // rejects NaN limits. An unusable gauge still gets its face, with "---" and no bar, filled arc
    // or needle.
    const bool usable = valid && std::isfinite(value) && widget.maximum > widget.minimum;
    float f = 0.0f;
    std::string text = "---";
    if (usable) {
        // Share of the range, clamped: 50 in 0..200 gives 0.25, and 260 gives 1. The label is made
        // from the unclamped value, so it can read beyond the scale's end.
        f = static_cast<float>(std::clamp((value - widget.minimum) / (widget.maximum - widget.minimum), 0.0, 1.0));
        // As long as a label can be.
        constexpr std::size_t kMostCharacters = 95;
        text = FixedText(value, std::clamp(widget.decimal_digits, 0, 9), kMostCharacters);
    }
    const std::uint32_t fill = WidgetFillColor(widget);
    PanelLook label = LookOf(widget);
    // Lets the label go through the panel routine as text alone, without painting over the bar or
    // dial.
    label.transparent = true;
    // Also trims face styles that reach outside the rectangle, such as the rim of style 10. It
    // needs the matching pop at the end, so do not return in between.
    list.PushClipRect(min, max, true);
    const float w = max.x - min.x;
    const float h = max.y - min.y;
    const float t = Thickness(widget, s);
    if (widget.type == kHmiWidgetProgressBar) {
        // The face is drawn with empty text, because the bar that follows would cover a label
        // drawn now.
        DrawMeterFace(list, widget, min, max, "", fill, widget.foreground, s);
        // Length inside the border on both sides: w = 204, t = 2 and f = 0.25 give 50.
        const float bar = std::max(w - 2 * t, 0.0f) * f;
        if (usable && bar > 0.0f)
            list.AddRectFilled(Add(min, t, t), ImVec2(min.x + t + bar, max.y - t), widget.on_background,
                               std::max(widget.corner_radius * s - t, 0.0f));
        DrawLookPanel(list, label, min, max, text, fill, widget.foreground, s);
    } else {
        DrawMeterFace(list, widget, min, max, "", fill, widget.foreground, s);
        // Whichever of width and height is tighter sets the dial: 200 x 100 gives min(86, 70) =
        // 70. The floor of 2 keeps a radius for tiny widgets.
        const float r = std::max(std::min(0.43f * w, 0.7f * h), 2.0f);
        // The centre sits 5 * s lower than the radius requires, which leaves room for the arc's
        // own thickness at the top.
        const ImVec2 c((min.x + max.x) * 0.5f, min.y + r + 5 * s);
        // Segments as many as the arc's size on screen needs, as for every other circle: a fixed
        // count gave a small meter's face several times the vertices it shows.
        list.PathArcTo(c, r, std::numbers::pi_v<float>, 2 * std::numbers::pi_v<float>);
        list.PathStroke(widget.off_background, 0, 5 * s);
        if (usable) {
            // Angles grow clockwise from the left end over the top, so f = 0.25 ends at 225
            // degrees, halfway up the left side. The stroke above emptied the path, so this arc
            // starts afresh.
            list.PathArcTo(c, r, std::numbers::pi_v<float>, std::numbers::pi_v<float> + f * std::numbers::pi_v<float>);
            list.PathStroke(widget.on_background, 0, 5 * s);
        }
        // Eleven ticks, 18 degrees apart, include both ends of the scale. They are drawn after the
        // arcs so that they stay visible.
        for (int k = 0; k <= 10; ++k) {
            const float a = std::numbers::pi_v<float> + k * std::numbers::pi_v<float> / 10;
            const ImVec2 d(std::cos(a), std::sin(a));
            list.AddLine(ImVec2(c.x + (r - 8 * s) * d.x, c.y + (r - 8 * s) * d.y),
                         ImVec2(c.x + (r - 2 * s) * d.x, c.y + (r - 2 * s) * d.y), widget.foreground, s);
        }
        if (usable) {
            // The same angle as the end of the filled arc, so needle and arc agree.
            const float a = std::numbers::pi_v<float> + f * std::numbers::pi_v<float>;
            list.AddLine(c, ImVec2(c.x + 0.78f * r * std::cos(a), c.y + 0.78f * r * std::sin(a)), widget.on_background,
                         3 * s);
            // Drawn after the needle to cover its blunt inner end.
            list.AddCircleFilled(c, 4 * s, widget.foreground);
        }
        // The dial's label is centred whatever the widget's alignment; the progress bar above
        // keeps the widget's own.
        label.text_align = 1;
        // The text area starts at the lower edge of the hub, whose radius is also 4 * s, so the
        // two do not overlap at the top.
        DrawLookPanel(list, label, ImVec2(min.x, c.y + 4 * s), max, text, fill, widget.foreground, s);
    }
    list.PopClipRect();
}

}  // namespace hmi
