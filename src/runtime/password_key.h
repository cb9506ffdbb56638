#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/records/access_config.h"
#include "model/records/enumeration_names.h"

namespace hmi {

constexpr int kPasswordKeyIterations = 600000;

// Two lower-case hex digits per byte.
std::string ToLowerHex(const std::uint8_t* bytes, std::size_t count);

// PBKDF2-HMAC-SHA256 over the password and the 16 bytes the salt's 32 hex digits spell,
// 600000 iterations, 32 bytes. The password is zeroed on every path; throws
// std::runtime_error with the operator's text.
std::array<std::uint8_t, 32> DerivePasswordKey(std::string& password, const std::string& salt);

// Whether the password derives the account's digest; compares every byte. Zeroes the password.
bool VerifyPassword(const Account& account, std::string password);

// A new enabled account with a random salt; zeroes the password; throws std::runtime_error.
Account MakeAccount(std::string name, std::string password, int role);

// Overwrites the text's bytes with zeros, keeping its length.
void ZeroText(std::string& text);
// Overwrites the text's bytes with zeros and empties it, as a field is cleared after use.
void WipeText(std::string& text);

}  // namespace hmi
