#pragma once

#include <string>
#include <string_view>

// A complete direct address such as D10, HD20, 4X0: white space removed, upper-cased, an area
// (the Modbus notation 0X/1X/3X/4X or a run of letters) and a non-negative decimal number.
bool ParseDirectAddress(std::string_view text, std::string& area, int& number);
