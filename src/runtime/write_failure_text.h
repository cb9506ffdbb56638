#pragma once

#include <string>

#include "comm/device_session.h"

namespace hmi {

// Why a device write failed, in the operator's words: a driver's system or protocol text
// (connection refused, time-out, a Modbus exception code, a session the server dropped) becomes
// a Chinese reason; a text that is already Chinese is kept; anything else is kept after
// "通信失败：". How far the write got tells a time-out apart: one that found no link could not
// set up the connection, and was never a PLC's late answer.
std::string WriteFailureReason(const std::string& error, IoFailure failure);

}  // namespace hmi
