#pragma once

#include <cstddef>
#include <string>
#include <vector>

// SHA-256 of the bytes as 64 lower-case hexadecimal digits; empty when the crypto library fails.
std::string Sha256Hex(const std::vector<char>& bytes);

// A digest's bytes as lower-case hexadecimal digits, two per byte.
std::string HexDigest(const unsigned char* digest, std::size_t length);
