#include "platform/error_text.h"

#include <cstring>

namespace hmi::platform {
namespace {

// strerror_r comes in two flavours; overloads pick whichever the C library declares.
[[maybe_unused]] std::string FromStrerror(char* text, const char*, int) { return text; }

[[maybe_unused]] std::string FromStrerror(int result, const char* buffer, int error_number) {
    if (result == 0) {
        return buffer;
    }
    std::string text = "error ";
    text += std::to_string(error_number);
    return text;
}

}  // namespace

std::string ErrorText(int error_number) {
    char buffer[256] = {};
    return FromStrerror(strerror_r(error_number, buffer, sizeof buffer), buffer, error_number);
}

}  // namespace hmi::platform
