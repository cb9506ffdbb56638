/*
 * Packs render requests and their answers into byte strings, and carries out a request on the
 * answering side. A request goes through EncodeRequest, DecodeRequest and AnswerRequest; the reply
 * then goes to ReadAnswer, which returns the picture or rethrows the failure. Pixels stay outside
 * the answer, in a buffer that both AnswerRequest and ReadAnswer are given.
 */
#include "display/svg/svg_render_request.h"

#include <cstring>
#include <stdexcept>

namespace hmi_svg {
namespace {

constexpr char kPicture = 'P';
constexpr char kRefusal = 'R';
constexpr char kOverBudget = 'B';
// Kind byte, max_bytes, width and height, at offsets 0, 1, 9 and 13; the document fills the rest
// from 17 on.
constexpr std::size_t kRequestHead = 1 + 8 + 4 + 4;
constexpr std::size_t kPictureHead = 1 + 4 + 4;

// Writes the value's bytes in the machine's own order, so both sides must share byte order.
template <typename T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Copies rather than casts, as the offsets are unaligned. The caller checks that the bytes exist.
template <typename T>
T Get(const std::string& in, std::size_t at) {
    T value;
    std::memcpy(&value, in.data() + at, sizeof(T));
    return value;
}

}  // namespace

std::string EncodeRequest(const SvgRenderRequest& request) {
    std::string out;
    out.reserve(kRequestHead + request.svg.size());
    out += request.whole_file ? 'F' : 'S';
    Put(out, request.max_bytes);
    Put(out, static_cast<std::int32_t>(request.width));
    Put(out, static_cast<std::int32_t>(request.height));
    out += request.svg;
    return out;
}

std::optional<SvgRenderRequest> DecodeRequest(const std::string& bytes) {
    if (bytes.size() < kRequestHead || (bytes[0] != 'F' && bytes[0] != 'S')) return std::nullopt;
    SvgRenderRequest request;
    request.whole_file = bytes[0] == 'F';
    request.max_bytes = Get<std::uint64_t>(bytes, 1);
    request.width = Get<std::int32_t>(bytes, 9);
    request.height = Get<std::int32_t>(bytes, 13);
    request.svg = bytes.substr(kRequestHead);
    return request;
}

std::string AnswerRequest(const SvgRenderRequest& request, std::span<std::uint8_t> pixels) {
    PixelSize size;
    try {
        if (request.whole_file) {
            const auto check_size = [&request](int width, int height) {
                // Multiplied in 64 bits; a 100 x 50 picture needs 20000 bytes.
                if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u > request.max_bytes) {
                    throw SvgOverBudget();
                }
            };
            size = RenderRgbaInto(request.svg, check_size, pixels);
        } else {
            size = RenderSanitizedRgbaInto(request.svg, request.width, request.height, pixels);
        }
    } catch (const SvgOverBudget&) {
        // Has to be caught ahead of std::exception, its base, or the reader would see a plain
        // refusal instead of SvgOverBudget.
        return std::string(1, kOverBudget);
    } catch (const std::exception& error) {
        return kRefusal + std::string(error.what());
    }
    std::string out;
    out.reserve(kPictureHead);
    out += kPicture;
    Put(out, static_cast<std::int32_t>(size.width));
    Put(out, static_cast<std::int32_t>(size.height));
    return out;
}

RgbaImage ReadAnswer(const std::string& answer, std::span<const std::uint8_t> pixels) {
    if (answer.size() == 1 && answer[0] == kOverBudget) throw SvgOverBudget();
    if (!answer.empty() && answer[0] == kRefusal) throw std::runtime_error(answer.substr(1));
    if (answer.size() < kPictureHead || answer[0] != kPicture) throw std::runtime_error("SVG渲染失败");
    RgbaImage image;
    image.width = Get<std::int32_t>(answer, 1);
    image.height = Get<std::int32_t>(answer, 5);
    // Two positive 32-bit sides times 4 stay below 2^64, so this cannot wrap for sides that pass
    // the next test.
    const std::uint64_t bytes = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4u;
    if (image.width < 1 || image.height < 1 || answer.size() != kPictureHead || bytes > pixels.size()) {
        throw std::runtime_error("SVG渲染失败");
    }
    // Copied out, so the image no longer depends on the shared buffer.
    image.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    return image;
}

}  // namespace hmi_svg
