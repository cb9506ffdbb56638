#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct HmiDevice;

// How an address counts: its number begins at `number_start` at the earliest and is written in
// `radix` (10 or 16).
struct AddressNumbering {
    std::size_t number_start = 0;
    int radix = 10;
};

// The numbering of a tag address on its device: the MC areas X, Y, B and W count in hexadecimal
// after their one-letter area; every other address counts its trailing digits in decimal.
AddressNumbering AddressNumberingOf(const HmiDevice* device, std::string_view address);

// Steps the address's trailing number by one in its own radix, keeping the number's width (D0099
// becomes D0100, an MC X0F becomes X10). False, with the address unchanged, when there is no
// trailing number or it would pass its limit (999999999 decimal, FFFFFFFF hexadecimal).
bool IncrementTrailingNumber(std::string& address, AddressNumbering numbering = {});
