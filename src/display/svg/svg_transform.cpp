/*
 * Parses SVG transform lists and view box placement into Affine matrices. ParseTransform reads one
 * named operation at a time, has Operation build its matrix and folds it into the result with
 * Then. ViewBoxTransform works out scale and offset from preserveAspectRatio. Both return nullopt
 * for malformed text instead of a partial matrix.
 */
#include "display/svg/svg_transform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/storage/svg_numbers.h"

namespace hmi_svg {
namespace {

// Takes at most one comma, with space on either side. A second comma stays in place and makes the
// next name or number fail.
void SkipSeparators(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsSvgSpace(text[at])) ++at;
    if (at < text.size() && text[at] == ',') ++at;
    while (at < text.size() && IsSvgSpace(text[at])) ++at;
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The argument count is part of the match, so rotate with two numbers fails just like an unknown
// name. scale(2) applies to both axes, and translate(5) leaves y alone.
std::optional<Affine> Operation(std::string_view name, const std::vector<double>& v) {
    const std::size_t n = v.size();
    if (name == "matrix" && n == 6) return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (name == "translate" && (n == 1 || n == 2)) return Affine{1, 0, 0, 1, v[0], n == 2 ? v[1] : 0};
    if (name == "scale" && (n == 1 || n == 2)) return Affine{v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
    if (name == "rotate" && (n == 1 || n == 3)) {
        const double r = Radians(v[0]);
        const Affine rotation{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
        if (n == 1) return rotation;
        // Moves the centre to the origin, rotates and moves it back; the rightmost matrix acts
        // first. With rotate(90, 10, 0), the point (11, 0) goes to (1, 0), (0, 1) and finally (10,
        // 1).
        return Affine{1, 0, 0, 1, v[1], v[2]}.Then(rotation).Then(Affine{1, 0, 0, 1, -v[1], -v[2]});
    }
    if (name == "skewX" && n == 1) return Affine{1, 0, std::tan(Radians(v[0])), 1, 0, 0};
    if (name == "skewY" && n == 1) return Affine{1, std::tan(Radians(v[0])), 0, 1, 0, 0};
    return std::nullopt;
}

}  // namespace

// The inner matrix is applied to a point first, despite the reading order: translate(10) followed
// by Then(scale(2)) takes x = 1 to 12, not 22. Swapping the operands changes the result.
Affine Affine::Then(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
}

std::optional<Affine> ParseTransform(std::string_view text) {
    // Text that is empty or only space returns this starting matrix.
    Affine result;
    std::size_t at = 0;
    while (at < text.size() && IsSvgSpace(text[at])) ++at;
    while (at < text.size()) {
        const std::size_t name_start = at;
        while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
        const std::string_view name = text.substr(name_start, at - name_start);
        while (at < text.size() && IsSvgSpace(text[at])) ++at;
        if (name.empty() || at == text.size() || text[at] != '(') return std::nullopt;
        ++at;
        std::vector<double> values;
        while (true) {
            while (at < text.size() && IsSvgSpace(text[at])) ++at;
            if (at < text.size() && text[at] == ')') break;
            // The closing bracket is tested before separators are skipped, so translate(1,) goes
            // on to look for a number and is rejected.
            if (!values.empty()) SkipSeparators(text, at);
            std::size_t used = 0;
            const double value = ParseLeadingNumber(text.substr(at), used);
            // Also ends the loop when the text stops before the closing bracket, since nothing is
            // left to read.
            if (used == 0) return std::nullopt;
            values.push_back(value);
            at += used;
        }
        ++at;
        const auto operation = Operation(name, values);
        if (!operation) return std::nullopt;
        // Appending on the inner side makes the last operation in the list the first to act on a
        // point, as SVG requires.
        result = result.Then(*operation);
        SkipSeparators(text, at);
    }
    return result;
}

// The box sides must be above zero because they are divisors; ParseViewBox ensures it for the
// root.
std::optional<Affine> ViewBoxTransform(double box_x, double box_y, double box_width, double box_height,
                                       std::string_view preserve_aspect_ratio, double width, double height) {
    std::string align = "xMidYMid";
    bool slice = false;
    std::size_t at = 0;
    std::vector<std::string> words;
    while (at < preserve_aspect_ratio.size()) {
        while (at < preserve_aspect_ratio.size() && IsSvgSpace(preserve_aspect_ratio[at])) ++at;
        const std::size_t start = at;
        while (at < preserve_aspect_ratio.size() && !IsSvgSpace(preserve_aspect_ratio[at])) ++at;
        if (at > start) words.emplace_back(preserve_aspect_ratio.substr(start, at - start));
    }
    // Without any words the defaults stand: centred on both axes and scaled to fit inside.
    if (!words.empty()) {
        align = words[0];
        if (words.size() > 2 || (words.size() == 2 && words[1] != "meet" && words[1] != "slice")) {
            return std::nullopt;
        }
        slice = words.size() == 2 && words[1] == "slice";
    }
    const double sx = width / box_width;
    const double sy = height / box_height;
    // Each axis is stretched on its own. When the factors differ, CheckPaint later refuses stroked
    // shapes.
    if (align == "none") return Affine{sx, 0, 0, sy, -box_x * sx, -box_y * sy};
    // The length is tested first so that the indexing and the substrings below stay in range.
    if (align.size() != 8 || align[0] != 'x' || align[4] != 'Y') return std::nullopt;
    const std::string x_align = align.substr(1, 3);
    const std::string y_align = align.substr(5, 3);
    const auto fraction = [](const std::string& word) -> double {
        if (word == "Min") return 0.0;
        if (word == "Mid") return 0.5;
        if (word == "Max") return 1.0;
        // A negative fraction marks an unknown word.
        return -1.0;
    };
    const double fx = fraction(x_align);
    const double fy = fraction(y_align);
    if (fx < 0 || fy < 0) return std::nullopt;
    // Placing a 50 by 50 box in 200 by 100 gives factors 4 and 2. meet takes 2 and leaves 100
    // spare in width, so xMid shifts by 50; slice takes 4 and overflows the height by 100, so YMid
    // shifts by -50.
    const double scale = slice ? std::max(sx, sy) : std::min(sx, sy);
    // The first term brings the box's own origin to zero, and the second hands out the spare room,
    // which is negative when slicing.
    const double tx = -box_x * scale + (width - box_width * scale) * fx;
    const double ty = -box_y * scale + (height - box_height * scale) * fy;
    return Affine{scale, 0, 0, scale, tx, ty};
}

}  // namespace hmi_svg
