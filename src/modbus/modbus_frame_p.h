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

    // How far the answer at the head of the buffer has come in; with Whole and Broken, *size
    // is the frame's size, which the bytes held reach.
    enum class FrameEnd {
        Whole,        // complete and passing the frame's own check
        Broken,       // complete by its size but failing that check
        Partial,      // more bytes are due
        Undelimited,  // nothing in the bytes tells where the frame ends
        Overflow,     // the frame cannot fit the buffer
    };
    FrameEnd frameEnd(uint16_t* size) const;

    // The size of the answer frame that starts at the head of the buffer: kUnknownFrameSize
    // while the bytes held do not tell it yet, kUndelimitedFrameSize when they never will.
    virtual int32_t expectedFrameSize() const;
    static constexpr int32_t kUnknownFrameSize = -1;
    static constexpr int32_t kUndelimitedFrameSize = -2;
    // The most bytes after the unit and function that writeBuffer puts in a frame, of any kind.
    static constexpr uint16_t kMaxData = 260;
    // Whether the first size bytes pass the frame's own check (a checksum, an end mark).
    virtual bool frameIntact(uint16_t size) const;

    // A client's request in the buffer goes out on a connection, the first on it or not.
    virtual void requestGoingOut(bool firstOnConnection);
    // How many bytes at the head of the buffer are stale input that cannot begin the answer to
    // the request last sent: a late or repeated answer, a stray byte, garbage, the rest of a
    // frame. Frames that do not tell earlier answers apart hold none.
    virtual uint16_t staleHeadSize() const;
    // Drops the stale head, the bytes held after it moving up.
    void dropStaleHead();
    // Whether the bytes held begin with a whole, intact answer, cut to it. Frames that can tell
    // the answer from noise on a line also look past bytes that cannot begin it.
    virtual bool seekIntactAnswer();

    // Stores the port's last error and returns the status.
    ModbusStatus setError(ModbusStatus status, std::string_view text);

    const uint16_t capacity;
    const std::unique_ptr<uint8_t[]> buffer;
    uint16_t length = 0;
    bool serverMode = false;
    ModbusStatus status = StatusUncertain;
    std::string errorText;
};
