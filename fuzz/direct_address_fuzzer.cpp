// An address as a user types it into find-and-replace or steps it when copying a tag. A parsed
// direct address written back as area and number parses to the same address; a stepped address
// keeps everything before its trailing number, which grows by exactly one in its own radix.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/address_step.h"
#include "editor/direct_address.h"

namespace {

std::size_t TrailingNumberStart(std::string_view address, const AddressNumbering& numbering) {
    const auto is_digit = [&](char c) {
        std::uint64_t digit = 0;
        return std::from_chars(&c, &c + 1, digit, numbering.radix).ec == std::errc();
    };
    std::size_t start = address.size();
    while (start > numbering.number_start && is_digit(address[start - 1])) --start;
    return start;
}

std::uint64_t NumberAt(std::string_view address, std::size_t start, int radix) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(address.data() + start, address.data() + address.size(), value, radix);
    if (result.ec != std::errc() || result.ptr != address.data() + address.size()) std::abort();
    return value;
}

void CheckParse(std::string_view text) {
    std::string area;
    int number = -1;
    if (!ParseDirectAddress(text, area, number)) return;
    if (area.empty() || number < 0) std::abort();
    const bool modbus_area =
        area.size() == 2 && area[1] == 'X' && std::string_view("0134").find(area[0]) != std::string_view::npos;
    if (!modbus_area && !std::all_of(area.begin(), area.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        std::abort();
    std::string again_area;
    int again_number = -1;
    if (!ParseDirectAddress(area + std::to_string(number), again_area, again_number) || again_area != area ||
        again_number != number)
        std::abort();

    // Stepping the written address gives the next address of the same area.
    std::string stepped = area + std::to_string(number);
    if (IncrementTrailingNumber(stepped) &&
        (!ParseDirectAddress(stepped, again_area, again_number) || again_area != area || again_number != number + 1))
        std::abort();
}

void CheckStep(std::string address, const AddressNumbering& numbering) {
    const std::string before = address;
    if (!IncrementTrailingNumber(address, numbering)) {
        if (address != before) std::abort();
        return;
    }
    const std::size_t start = TrailingNumberStart(before, numbering);
    if (start == before.size() || address.size() < before.size() || address.compare(0, start, before, 0, start) != 0)
        std::abort();
    if (TrailingNumberStart(address, numbering) != start ||
        NumberAt(address, start, numbering.radix) != NumberAt(before, start, numbering.radix) + 1)
        std::abort();
}

}  // namespace

// The first byte picks the numbering (decimal or hexadecimal, the number's earliest start); the
// rest is the address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckParse(text);
    const AddressNumbering numbering{static_cast<std::size_t>(data[0] & 3), (data[0] & 4) != 0 ? 16 : 10};
    CheckStep(text, numbering);
    return 0;
}
