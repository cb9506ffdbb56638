// Per-call cost of the communication rules that run on every transaction or write: Modbus
// address resolution, the device settings gate and the PLC write lock over 1024 devices.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/device_settings_rules.h"
#include "comm/field_write_approval.h"
#include "comm/modbus_address.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

namespace {

void ResolveAddress(benchmark::State& state, HmiDevice device, const char* address) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmi::ResolveModbusAddress(device, address, 3, true, 2));
    }
}

HmiDevice Xinje() {
    HmiDevice device;
    device.profile = 1;
    return device;
}

BENCHMARK_CAPTURE(ResolveAddress, standard_40101, HmiDevice{}, "40101");
BENCHMARK_CAPTURE(ResolveAddress, xinje_HD100, Xinje(), "HD100");
BENCHMARK_CAPTURE(ResolveAddress, xinje_HSCD12, Xinje(), "HSCD12");

void ValidateSettings(benchmark::State& state, HmiDevice device) {
    for (auto _ : state) benchmark::DoNotOptimize(hmi::ValidateDeviceSettings(device));
}

HmiDevice OpcEndpoint() {
    HmiDevice device;
    device.transport = 2;
    device.host = "opc.tcp://[fe80::1]:4840/line/3";
    device.opc_allow_unsecured = true;
    return device;
}

HmiDevice Rtu() {
    HmiDevice device;
    device.transport = 1;
    device.serial_port = "/dev/ttyUSB0";
    return device;
}

BENCHMARK_CAPTURE(ValidateSettings, modbus_tcp, HmiDevice{});
BENCHMARK_CAPTURE(ValidateSettings, modbus_rtu, Rtu());
BENCHMARK_CAPTURE(ValidateSettings, opc_ua_endpoint, OpcEndpoint());

// 1024 devices, every one accepted on site; the written tag sits on the last one, so each write
// scans the list, fingerprints the device and opens its proof.
void WriteLock(benchmark::State& state) {
    const bool approved = state.range(0) != 0;
    std::vector<HmiDevice> devices(1024);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        HmiDevice& device = devices[i];
        device.id = static_cast<int>(i) + 1;
        device.host = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        device.model = "XD5E-30T-E";
        device.firmware = "V3.7";
        device.field_validation_record = "FAT-2026-117 device " + std::to_string(i);
        device.field_write_validated = approved;
        device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
        if (approved && !hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof)) {
            state.SkipWithError("the proof could not be sealed");
            return;
        }
    }
    HmiTag tag;
    tag.source = 3;
    tag.device_id = 1024;
    for (auto _ : state) benchmark::DoNotOptimize(hmi::CheckPlcWriteLock(devices, tag));
    state.SetLabel(approved ? "approved" : "locked");
}

BENCHMARK(WriteLock)->Arg(1)->Arg(0);

}  // namespace

// The protection key lives in a private config folder for the run, not in the user's own.
int main(int argc, char** argv) {
    std::string folder = (std::filesystem::temp_directory_path() / "rididod-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
