#include <cctype>
#include <cstring>
#include <iterator>

#include "comm/fins_client_p.h"

namespace {

// The CS/CJ rows of the areas that addresses of this system can reach (CIO, W, H, A, DM).
// Other areas and series are left out: the native address check refuses them first.
constexpr FinsAreaRow kAreaRows[] = {
    {2, "CIO", 1, 1, 0x30, 0, 6143, 0x000000, 0x4B, false}, {2, "CIO", 16, 2, 0xB0, 0, 6143, 0x000000, 0x3F, false},
    {2, "W", 1, 1, 0x31, 0, 511, 0x000000, 0x4B, false},    {2, "W", 16, 2, 0xB1, 0, 511, 0x000000, 0x3F, false},
    {2, "H", 1, 1, 0x32, 0, 511, 0x000000, 0x4B, false},    {2, "H", 16, 2, 0xB2, 0, 511, 0x000000, 0x3F, false},
    {2, "A", 1, 1, 0x33, 0, 959, 0x000000, 0x09, false},    {2, "A", 1, 1, 0x33, 448, 959, 0x01C000, 0x02, false},
    {2, "A", 16, 2, 0xB3, 0, 959, 0x000000, 0x19, false},   {2, "A", 16, 2, 0xB3, 448, 959, 0x01C000, 0x26, false},
    {2, "DM", 1, 1, 0x02, 0, 32767, 0x000000, 0x0B, false}, {2, "DM", 16, 2, 0x82, 0, 32767, 0x000000, 0x3F, false},
};

}  // namespace

bool FinsDecodeAddress(const char* text, FinsAddress* address) {
    if (text == nullptr || address == nullptr) return true;
    std::memset(address, 0, sizeof *address);
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*at)) ++at;
    int letters = 0;
    for (; std::isalpha(*at); ++at) {
        if (letters == 3) return true;
        address->name[letters++] = static_cast<char>(std::toupper(*at));
    }
    while (std::isspace(*at)) ++at;
    if (!std::isdigit(*at)) return true;
    // No memory area has more than 65536 words; longer numbers would only overflow.
    for (; std::isdigit(*at); ++at) {
        address->word = address->word * 10 + (*at - '0');
        if (address->word > 0xFFFF) return true;
    }
    if (*at == '.') {
        for (++at; std::isdigit(*at); ++at) {
            address->bit = address->bit * 10 + (*at - '0');
            if (address->bit > 15) return true;
        }
    }
    return *at != '\0';
}

const FinsAreaRow* FinsFindArea(const FinsContext* context, const FinsAddress& address, int bits, int access,
                                bool forced) {
    for (const FinsAreaRow& row : kAreaRows) {
        if (row.plc_mode == context->plc_mode && row.bits == bits && (row.access & access) != 0 &&
            row.forced == forced && address.word >= row.low && address.word <= row.high &&
            std::strcmp(row.name, address.name) == 0)
            return &row;
    }
    return nullptr;
}
