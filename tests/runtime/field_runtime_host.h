#pragma once

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "runtime/runtime_test_host.h"
#include "runtime/value_writes.h"

// The test host with the program's I/O engine: the runtime's ticks and writes reach the lanes and,
// through them, the field as they do in the program.
class FieldRuntimeHost : public TestRuntimeHost {
public:
    hmi::IoEngine* Engine() override { return &engine; }

    hmi::IoEngine engine{hmi::CreateDeviceSession, &hmi::LogMomentaryRelease};
};

// A project model with the runtime's state and the host with the engine beside it.
struct FieldRuntimeFixture {
    TestProjectModel model;
    FieldRuntimeHost host;
    hmi::RuntimeState state{[](const hmi::AlarmEvent&) {}};
};
