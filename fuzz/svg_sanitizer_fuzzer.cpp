// An SVG file as a user may pick it: the sanitiser either refuses it or returns a document that
// passes the sanitiser again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "model/storage/svg_sanitize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string once;
    try {
        once = hmi_svg::Sanitize(input);
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        if (hmi_svg::Sanitize(once) != once) std::abort();
    } catch (const std::runtime_error&) {
        std::abort();
    }
    return 0;
}
