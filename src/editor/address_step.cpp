/*
 * Advances the number at the end of a device address by one. AddressNumberingOf picks the radix
 * and the first position that may belong to the number, and IncrementTrailingNumber scans back
 * from the end within these bounds, adds one and writes the digits back at their old width or
 * wider.
 */
#include "editor/address_step.h"

#include <cctype>
#include <cstdint>

#include "model/records/device_records.h"
#include "model/records/enumerations.h"

namespace {

// The 99 is above either radix, so a character that is no digit ends the backward scan.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : 99;
}

}  // namespace

AddressNumbering AddressNumberingOf(const HmiDevice* device, std::string_view address) {
    if (device == nullptr || device->transport != kHmiTransportMc3eTcp || address.size() < 2) return {};
    const char area = static_cast<char>(std::toupper(static_cast<unsigned char>(address.front())));
    // Starting at 1 keeps the area letter out of the number: in B1F the B is itself a hexadecimal
    // digit.
    if (area == 'X' || area == 'Y' || area == 'B' || area == 'W') return {1, 16};
    return {};
}

bool IncrementTrailingNumber(std::string& address, AddressNumbering numbering) {
    const bool hexadecimal = numbering.radix == 16;
    std::size_t start = address.size();
    while (start > numbering.number_start && DigitValue(address[start - 1]) < numbering.radix) --start;
    const std::size_t width = address.size() - start;
    // The width limit also keeps the value below from overflowing 64 bits.
    if (width == 0 || width > (hexadecimal ? 8u : 10u)) return false;
    std::uint64_t value = 0;
    bool lower_case = false;
    for (std::size_t i = start; i < address.size(); ++i) {
        value =
            value * static_cast<std::uint64_t>(numbering.radix) + static_cast<std::uint64_t>(DigitValue(address[i]));
        lower_case = lower_case || std::islower(static_cast<unsigned char>(address[i]));
    }
    // Checked before the step, so the limit itself can be reached: 999999998 becomes 999999999,
    // which then is refused.
    if (value >= (hexadecimal ? 0xFFFFFFFFull : 999999999ull)) return false;
    ++value;
    // One lower-case digit makes the whole result lower case: 0a becomes 0b, while 09 becomes 0A.
    const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string stepped;
    for (; value > 0; value /= static_cast<std::uint64_t>(numbering.radix))
        stepped.insert(stepped.begin(), digits[value % static_cast<std::uint64_t>(numbering.radix)]);
    // Pads only a shorter result; D99 grows to D100.
    if (stepped.size() < width) stepped.insert(0, width - stepped.size(), '0');
    address.replace(start, width, stepped);
    return true;
}
