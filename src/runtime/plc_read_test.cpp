/*
 * Ends a PLC read test and supplies its time limit, the route text and the value text.
 */
#include "runtime/plc_read_test.h"

#include <algorithm>
#include <cstdio>

#include "model/records/enumerations.h"

namespace {

constexpr int kTransportModbusRtu = 1;

std::string FormatFixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

char ParityLetter(int parity) {
    if (parity == 2) return 'E';
    if (parity == 1) return 'O';
    // A parity number other than 1 or 2 is shown as none.
    return 'N';
}

}  // namespace

void HmiPlcReadTest::Reset() {
    // The engine is null unless the test runs standalone, so it is checked before the stop.
    if (engine) engine->Stop();
    engine.reset();
    active = false;
    standalone = false;
    started_ns = 0;
    result.clear();
}

std::int64_t PlcReadTestLimitMs(const HmiDevice& device) {
    // A timeout of 1000 and a poll of 500 give 2000 + 1500 = 3500 ms; 300 and 100 give 900, raised
    // to 2500. The LL factors keep the products in 64 bits.
    return std::clamp<std::int64_t>(2LL * device.timeout_ms + 3LL * device.poll_ms, 2500, 10000);
}

std::string PlcReadTestRoute(const HmiDevice* device) {
    if (device == nullptr) return {};
    const std::string station = " station=" + std::to_string(device->station);
    if (device->transport == kTransportModbusRtu) {
        return device->serial_port + " " + std::to_string(device->baud) + "/" + std::to_string(device->data_bits) +
               "/" + ParityLetter(device->parity) + "/" + std::to_string(device->stop_bits) + station;
    }
    return device->host + ":" + std::to_string(device->tcp_port) + station;
}

std::string PlcReadValueText(const HmiTag& tag, const hmi::TagReading& reading) {
    return tag.value_type == kHmiValueString ? reading.text : FormatFixed(reading.value);
}
