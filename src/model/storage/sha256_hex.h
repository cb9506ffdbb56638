#pragma once

#include <string>
#include <vector>

// SHA-256 of the bytes as 64 lower-case hexadecimal digits; empty when the crypto library fails.
std::string Sha256Hex(const std::vector<char>& bytes);
