#pragma once

#include <string>

namespace hmi {

// Why a device write failed, in the operator's words: a driver's system or protocol text
// (connection refused, time-out, a Modbus exception code) becomes a Chinese reason; a text that
// is already Chinese is kept; anything else is kept after "通信失败：".
std::string WriteFailureReason(const std::string& error);

}  // namespace hmi
