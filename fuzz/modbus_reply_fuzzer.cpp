// Modbus answers from a device the client cannot trust: every framing, every request, any bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/modbus_replay_port.h"
#include "modbus/modbus_codecs.h"

using namespace modbus_replay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kInputHeaderBytes) return 0;
    const auto framing = static_cast<Framing>(data[0] % kFramings);
    const std::uint8_t selector = data[1];
    const auto a = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    const auto b = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
    std::vector<std::uint8_t> answer(data + kInputHeaderBytes, data + size);
    // The selector's top bit asks for a correct CRC on an RTU answer, so that mutations reach the
    // decoding behind the check instead of stopping at it.
    if (framing == Framing::Rtu && (selector & 0x80) != 0 && answer.size() >= 4) {
        const std::uint16_t crc = ModbusCrc16(answer.data(), static_cast<std::uint32_t>(answer.size() - 2));
        answer[answer.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
        answer[answer.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    }

    ModbusClientPort client(new ReplayPort(framing, answer));
    ReplyBuffers out;
    Request(client, static_cast<std::uint8_t>(selector & 0x7F), a, b, out);
    return 0;
}
