#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "display/svg/svg_renderer.h"

// What the bounded SVG renderer and its helper process say to each other.
namespace hmi_svg {

struct SvgRenderRequest {
    // true: the file's bytes at the document's own size, refused when its pixels would take more
    // than max_bytes; false: an already sanitised document stretched onto width x height.
    bool whole_file = true;
    std::uint64_t max_bytes = 0;
    int width = 0;
    int height = 0;
    std::string svg;
};

std::string EncodeRequest(const SvgRenderRequest& request);
std::optional<SvgRenderRequest> DecodeRequest(const std::string& bytes);

// A picture's pixels travel in memory the two sides share, large enough for the largest picture
// the renderer makes; the answer itself carries the picture's size, or the refusal's text.
inline constexpr std::size_t kPixelRegionBytes = std::size_t{4194304} * 4u;
inline constexpr std::size_t kMaxAnswerBytes = 64u << 10;

// The helper's answer to one request: the picture's size, its pixels written to `pixels`, or the
// refusal's text.
std::string AnswerRequest(const SvgRenderRequest& request, std::span<std::uint8_t> pixels);

// The picture of an answer, its pixels copied from `pixels`; throws SvgOverBudget or
// std::runtime_error with the refusal's text, "SVG渲染失败" when the answer is malformed or its
// picture would not fit `pixels`.
RgbaImage ReadAnswer(const std::string& answer, std::span<const std::uint8_t> pixels);

// The picture's pixels would not fit the budget the request named.
struct SvgOverBudget : std::runtime_error {
    SvgOverBudget() : std::runtime_error("SVG over budget") {}
};

}  // namespace hmi_svg
