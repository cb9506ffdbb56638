#pragma once

#include <cerrno>
#include <cstdint>

#include <benchmark/benchmark.h>
#include <modbus.h>

// The Modbus benchmarks read this many holding registers from 0, which their servers preset to
// 1000, 1001, ...
constexpr uint16_t kRegisterCount = 10;

inline bool RegistersAreRight(const uint16_t* values) {
    for (uint16_t i = 0; i < kRegisterCount; ++i) {
        if (values[i] != 1000 + i) return false;
    }
    return true;
}

// libmodbus's own client reading them once per iteration: the yardstick for ours. Frees the
// context.
inline void ReadRegistersWithLibmodbus(benchmark::State& state, modbus_t* context) {
    modbus_set_slave(context, 1);
    uint16_t values[kRegisterCount] = {};
    if (modbus_connect(context) != 0 || modbus_read_registers(context, 0, kRegisterCount, values) != kRegisterCount) {
        state.SkipWithError(modbus_strerror(errno));
    } else {
        for (auto _ : state) {
            if (modbus_read_registers(context, 0, kRegisterCount, values) != kRegisterCount) {
                state.SkipWithError(modbus_strerror(errno));
                break;
            }
        }
        if (!RegistersAreRight(values)) state.SkipWithError("wrong register values");
    }
    state.counters["tps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    modbus_close(context);
    modbus_free(context);
}
