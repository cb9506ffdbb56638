#pragma once

#include <cstdint>
#include <string>

namespace hmi {

// What an operator reads when an OPC UA request fails: what happened in words, the status name
// in brackets.
std::string OpcUaFailureWords(std::uint32_t status);

}  // namespace hmi
