#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "modbus/modbus_status.h"

// Frame codec of a port: owns the one frame buffer (allocated once at full capacity) and
// the port's last error status and text.
class ModbusFramePrivate {
public:
  explicit ModbusFramePrivate(uint16_t capacity);
  virtual ~ModbusFramePrivate() = default;

  ModbusFramePrivate(const ModbusFramePrivate&) = delete;
  ModbusFramePrivate& operator=(const ModbusFramePrivate&) = delete;

  virtual ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) = 0;
  virtual ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen,
                                  uint16_t* len) = 0;

  // For stream transports: the size of the frame that starts at the head of the buffer,
  // kUnknownFrameSize while the bytes held do not tell it yet. A codec without framing
  // information answers length: the bytes of one receive are the frame.
  virtual int32_t streamFrameSize() const;
  static constexpr int32_t kUnknownFrameSize = -1;

  // Stores the port's last error and returns the status.
  ModbusStatus setError(ModbusStatus status, std::string_view text);

  const uint16_t capacity;
  const std::unique_ptr<uint8_t[]> buffer;
  uint16_t length = 0;
  bool serverMode = false;
  ModbusStatus status = StatusUncertain;
  std::string errorText;
};
