/*
 * Turns the text of a colour or paint property into 8-bit channels, or into nullopt when the text
 * cannot be read. ParsePaint settles "none" and references itself and hands the rest to
 * ParseColor, which trims and lower-cases the text once and then picks a reader by its form: hex
 * digits, a function with arguments, or a name from the table. The helpers rely on that
 * lower-casing and compare with lower-case text only. Nothing here throws for bad input or keeps
 * state between calls.
 */
#include "display/svg/svg_colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/storage/svg_numbers.h"

namespace hmi_svg {
namespace {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// Searched from front to back by ParseColor, so the order has no effect on the result. Names must
// be lower case to be found, and each value is packed as 0xRRGGBB without alpha.
constexpr std::array<NamedColor, 148> kNamedColors = {{
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"grey", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

// Returns -1 for anything that is not a digit. Upper-case letters count as invalid here, since
// ParseColor has already lowered the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<Rgba> ParseHex(std::string_view hex) {
    std::array<int, 8> digits{};
    // The length is checked before the loop because digits has room for eight values only; shorter
    // lengths that fit no form are refused by the switch.
    if (hex.size() > digits.size()) return std::nullopt;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        digits[i] = HexDigit(hex[i]);
        if (digits[i] < 0) return std::nullopt;
    }
    const auto pair = [&](int i) { return static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1]); };
    // A single digit stands for itself written twice, and 16d + d is 17d: "8" gives 136 (0x88) and
    // "f" gives 255.
    const auto twice = [&](int i) { return static_cast<std::uint8_t>(digits[i] * 17); };
    switch (hex.size()) {
    case 3: return Rgba{twice(0), twice(1), twice(2), 255};
    case 4: return Rgba{twice(0), twice(1), twice(2), twice(3)};
    case 6: return Rgba{pair(0), pair(2), pair(4), 255};
    case 8: return Rgba{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
    }
}

// The comma- or space-separated arguments of a colour function, each a number with an
// optional percent sign; nullopt on anything else.
struct Argument {
    double value;
    bool percent;
};

// Reads numbers until the text ends. Spaces, commas and slashes are interchangeable and runs of
// them count as one, so "255, 0 0 / 50%" gives 255, 0, 0 and 50 with the percent flag. An empty
// text gives an empty list rather than nullopt; the caller checks the count.
std::optional<std::vector<Argument>> ParseArguments(std::string_view text) {
    std::vector<Argument> arguments;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '/')) ++at;
        if (at == text.size()) break;
        std::size_t used = 0;
        const double value = ParseLeadingNumber(text.substr(at), used);
        // No characters used means there is no number at this place. Without this exit the loop
        // would stay at the same position for ever.
        if (used == 0) return std::nullopt;
        at += used;
        bool percent = false;
        if (at < text.size() && text[at] == '%') {
            percent = true;
            ++at;
        } else if (text.substr(at, 3) == "deg") {
            // The unit is dropped without a trace, because hue is taken in degrees anyway:
            // "120deg" and "120" give the same argument.
            at += 3;
        }
        // A number must end at a separator or at the end of the text, so "10px" is refused instead
        // of being read as 10.
        if (at < text.size() && text[at] != ' ' && text[at] != ',' && text[at] != '/') return std::nullopt;
        arguments.push_back({value, percent});
    }
    return arguments;
}

// Clamps before rounding, so the narrowing cast cannot wrap: 300 becomes 255, -5 becomes 0 and
// 127.5 rounds up to 128.
std::uint8_t Channel(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// Takes alpha as a fraction or a percentage: 0.5 and 50% both come to 127.5 and so to 128. Values
// outside the range are clamped by Channel.
std::uint8_t AlphaChannel(const Argument& alpha) {
    const double value = alpha.percent ? alpha.value / 100.0 : alpha.value;
    return Channel(value * 255.0);
}

// Gives one channel, from 0 to 1, at the position t on the hue circle, where 1 is a full turn. The
// channel climbs from p to q in the first sixth, stays at q until one half, falls back to p by two
// thirds and stays there. The caller shifts t by at most a third of a turn, so a single wrap in
// either direction is enough.
double HueToRgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

std::optional<Rgba> ParseFunction(std::string_view name, std::string_view body) {
    const auto arguments = ParseArguments(body);
    // Three arguments leave the colour opaque and a fourth is its alpha, whether or not the
    // function's name ends in "a".
    if (!arguments || (arguments->size() != 3 && arguments->size() != 4)) return std::nullopt;
    const auto& a = *arguments;
    const std::uint8_t alpha = a.size() == 4 ? AlphaChannel(a[3]) : 255;
    if (name == "rgb" || name == "rgba") {
        // A percentage is scaled so that 100% is 255 and 20% is 51. Each channel is judged by
        // itself, so numbers and percentages may be mixed.
        const auto channel = [](const Argument& c) { return Channel(c.percent ? c.value * 2.55 : c.value); };
        return Rgba{channel(a[0]), channel(a[1]), channel(a[2]), alpha};
    }
    // Saturation and lightness must carry a percent sign; without it the text falls through to
    // nullopt.
    if ((name == "hsl" || name == "hsla") && a[1].percent && a[2].percent) {
        // The first fmod keeps the sign of its input, so a turn is added and the remainder taken
        // again: -120 becomes 240 and 480 becomes 120. The result is a fraction of a turn from 0
        // up to but not including 1.
        const double h = std::fmod(std::fmod(a[0].value, 360.0) + 360.0, 360.0) / 360.0;
        const double s = std::clamp(a[1].value / 100.0, 0.0, 1.0);
        const double l = std::clamp(a[2].value / 100.0, 0.0, 1.0);
        // q is the highest channel value and p the lowest, with the lightness midway between them.
        // For hsl(120, 100%, 50%) q is 1 and p is 0; green is read at a third of a turn and gets
        // q, red and blue get p, so the result is 0, 255, 0.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        return Rgba{Channel(HueToRgb(p, q, h + 1.0 / 3) * 255), Channel(HueToRgb(p, q, h) * 255),
                    Channel(HueToRgb(p, q, h - 1.0 / 3) * 255), alpha};
    }
    return std::nullopt;
}

}  // namespace

// The lowered copy must outlive the helper calls, which get views into it. A parenthesis is looked
// for before the table, so text with "(" is read as a function or refused.
std::optional<Rgba> ParseColor(std::string_view text) {
    const std::string lower = AsciiLower(TrimSvgSpace(text));
    if (lower.empty()) return std::nullopt;
    if (lower.front() == '#') return ParseHex(std::string_view(lower).substr(1));
    // The colour property cannot be set in a sanitised file, so the current colour is its
    // initial black.
    if (lower == "currentcolor") return Rgba{0, 0, 0, 255};
    if (lower == "transparent") return Rgba{0, 0, 0, 0};
    const std::size_t open = lower.find('(');
    if (open != std::string::npos) {
        // The last character being ")" also guarantees that the body length below cannot go under
        // zero. For "rgb(1,2,3)" open is 3 and the size 10, which leaves the five characters
        // "1,2,3".
        if (lower.back() != ')') return std::nullopt;
        return ParseFunction(std::string_view(lower).substr(0, open),
                             std::string_view(lower).substr(open + 1, lower.size() - open - 2));
    }
    for (const auto& named : kNamedColors) {
        if (named.name == lower) {
            // Each cast keeps the low eight bits only: for 0xffa500 the shifts leave 0xff, 0xffa5
            // and 0xffa500, which become 255, 165 and 0.
            return Rgba{static_cast<std::uint8_t>(named.rgb >> 16), static_cast<std::uint8_t>(named.rgb >> 8),
                        static_cast<std::uint8_t>(named.rgb), 255};
        }
    }
    return std::nullopt;
}

// Keeps "none", a valid value that paints nothing, apart from nullopt, which means the text could
// not be read.
std::optional<Paint> ParsePaint(std::string_view text) {
    const std::string lower = AsciiLower(TrimSvgSpace(text));
    if (lower == "none") return Paint{Paint::Kind::kNone, {}};
    // Must come before ParseColor, which would take "url(" for an unknown colour function and
    // return nullopt. The target of the reference is not kept in the result; only the kind tells
    // that there is one.
    if (lower.rfind("url(", 0) == 0) return Paint{Paint::Kind::kReference, {}};
    const auto color = ParseColor(text);
    if (!color) return std::nullopt;
    return Paint{Paint::Kind::kColor, *color};
}

}  // namespace hmi_svg
