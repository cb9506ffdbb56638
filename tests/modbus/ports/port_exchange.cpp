/*
 * Carries one request through a port as open, writeBuffer, write, read and readBuffer, and builds
 * the loopback ports that tests pass in. The steps that may answer processing are repeated through
 * Finish, while the two buffer steps run once. The first status that is not good ends the exchange
 * and is returned with empty data.
 */
#include "modbus/ports/port_exchange.h"

#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"

Answer Exchange(ModbusPort& port, uint8_t unit, uint8_t function, const std::vector<uint8_t>& request, uint16_t room) {
    Answer answer;
    answer.status = Finish([&] { return port.open(); });
    if (answer.status != StatusGood) return answer;
    answer.status = port.writeBuffer(unit, function, request.data(), static_cast<uint16_t>(request.size()));
    if (answer.status != StatusGood) return answer;
    answer.status = Finish([&] { return port.write(); });
    if (answer.status != StatusGood) return answer;
    answer.status = Finish([&] { return port.read(); });
    if (answer.status != StatusGood) return answer;
    std::vector<uint8_t> data(room);
    uint16_t length = 0;
    answer.status = port.readBuffer(&answer.unit, &answer.function, data.data(), room, &length);
    // The buffer has room bytes, 256 by default, but only the decoded length belongs to the
    // answer.
    if (answer.status == StatusGood) answer.data.assign(data.begin(), data.begin() + length);
    return answer;
}

std::unique_ptr<ModbusNetPort> MakeLoopbackPort(int type, uint16_t port, bool blocking, uint32_t timeout) {
    const ModbusNetSettings settings{"127.0.0.1", port, timeout};
    // The cast is unchecked, so type must be one of the network types.
    return std::unique_ptr<ModbusNetPort>(static_cast<ModbusNetPort*>(ModbusMakePort(type, &settings, blocking)));
}
