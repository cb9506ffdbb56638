#pragma once

#include "modbus/modbus_frame_p.h"

// MBAP frame: transaction id, protocol 0, length, unit (7-byte header), function, data.
class ModbusNetFramePrivate : public ModbusFramePrivate {
public:
    static constexpr uint16_t kCapacity = 268;

    ModbusNetFramePrivate();

    ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) override;
    ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len) override;
    // The header's length field tells the size of the frame.
    int32_t expectedFrameSize() const override;
    // A client's earlier requests on the connection are those with ids from the first one sent
    // on it up to the one before the last, at most half the id space back; a repeated id tells
    // nothing.
    void requestGoingOut(bool firstOnConnection) override;
    // Resynchronises on the id of the answer, after whole frames answering earlier requests. A
    // whole frame of an unknown id is left for the codec to refuse.
    uint16_t staleHeadSize() const override;

    uint8_t incrementId = 1;
    uint16_t transactionId = 0;

private:
    // Whether answers to earlier requests of the connection can be told from the answer to the
    // request last sent: not by a server, nor after a repeated id.
    bool tellsEarlierAnswers() const;
    // Whether the header at `at` carries the id of an earlier request of the connection.
    bool answersEarlierRequest(const uint8_t* at) const;
    // Whether the held bytes at `at` begin, as far as they go, with the id of the request last
    // sent.
    bool mayBeginAnswer(const uint8_t* at, uint16_t held) const;

    uint16_t lastSentId_ = 0;
    // How far back from lastSentId_ the connection's earlier ids reach.
    uint16_t earlierIds_ = 0;
    // The request in the buffer carries the id of the one before it.
    bool idRepeated_ = false;
};
