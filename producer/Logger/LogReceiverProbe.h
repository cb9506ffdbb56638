// Whether the local log receiver runs: it holds UDP port 12345 on the loopback address.
#pragma once

#include <cstdint>

const uint16_t LOG_RECEIVER_PORT = 12345;
const uint16_t LOG_SENDER_PORT = 54321;

bool IsLogReceiverListening();
