#pragma once

#include <string>
#include <utility>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "runtime/run_control.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"

// The test host with field communication's real engine over real device sessions: the lanes
// read and write as in the program, the other subsystems are only recorded, and a live PLC read
// test is seen and ended.
class EngineTestHost final : public TestRuntimeHost {
public:
    hmi::IoEngine* Engine() override { return &engine; }
    ReadTest PlcReadTest() override { return read_test; }
    void FinishPlcReadTest(bool passed, std::string text) override {
        read_test.active = false;
        TestRuntimeHost::FinishPlcReadTest(passed, std::move(text));
    }

    ReadTest read_test;
    hmi::IoEngine engine{hmi::CreateDeviceSession, &hmi::LogMomentaryRelease};
};

// The runtime wired as the program wires it: a project model, the runtime's state whose alarm
// events go to the runtime's own handler (stored, logged, their bindings run), and the engine
// host, declared last so the lanes stop before the state goes.
struct EngineFixture {
    bool RuntimeTick() { return hmi::RuntimeTick(model, state, host); }
    void SetRunning(bool on) { hmi::SetRunning(model, state, host, on); }

    TestProjectModel model;
    hmi::RuntimeState state{[this](const hmi::AlarmEvent& event) { hmi::OnAlarmEvent(model, state, host, event); }};
    EngineTestHost host;
};
