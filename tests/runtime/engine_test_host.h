#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "model/project/project_model_test_support.h"
#include "runtime/run_control.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"

// The rest of the program as the runtime sees it, with field communication's real engine over
// real device sessions: the lanes read and write as in the program, the other subsystems are
// only recorded. It stands beside TestRuntimeHost, which can not be derived from.
class EngineTestHost final : public hmi::RuntimeHost {
public:
    hmi::IoEngine* Engine() override { return &engine; }
    std::unique_ptr<hmi::AlarmHistoryStore>& AlarmHistory() override { return alarm_history; }
    std::unique_ptr<hmi::ActionHistoryStore>& ActionHistory() override { return action_history; }
    std::unique_ptr<hmi::TrendStore>& TrendHistory() override { return trend_history; }
    ReadTest PlcReadTest() override { return read_test; }
    void PollPlcReadTest() override {}
    void FinishPlcReadTest(bool, std::string text) override {
        read_test.active = false;
        finished_read_tests.push_back(std::move(text));
    }
    hmi::VisionTagSources VisionSources() override { return {}; }
    bool VisionReceiving() override { return false; }
    VisionWrite WriteVisionParameter(const std::string&, double) override { return VisionWrite::NotConnected; }
    bool VisionTextParameterReady(const std::string&) override { return false; }
    bool WriteVisionText(const std::string&, const std::string&) override { return false; }
    void OpenCommDiagnostics() override {}
    std::filesystem::path ChooseReportFile(const std::string&, const std::string&) override { return {}; }
    std::filesystem::path ChooseTrendCsv() override { return {}; }
    std::filesystem::path ChooseRecipeFile(bool) override { return {}; }
    bool ValidateRecipeTransfer(const HmiRecipe&, std::string&) override { return true; }
    bool BindRecipeItem(HmiRecipeItem&, int) override { return false; }
    bool StartRecipeTransfer(int, std::string&) override { return false; }
    void StepRecipeTransfer() override {}
    void SampleTrends() override {}
    void SyncDirectAddressTags() override {}
    void ReleaseHeldButtons(const char* reason, bool) override { releases.emplace_back(reason); }

    std::unique_ptr<hmi::AlarmHistoryStore> alarm_history;
    std::unique_ptr<hmi::ActionHistoryStore> action_history;
    std::unique_ptr<hmi::TrendStore> trend_history;
    ReadTest read_test;
    std::vector<std::string> finished_read_tests;
    std::vector<std::string> releases;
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
