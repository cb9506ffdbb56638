/*
 * Lets a test preset what the runtime gets from its host and inspect afterwards what it asked for.
 * Answers such as report_file, recipe_file and the vision fields are set before the runtime
 * function runs, and the vectors and the counter are read after it. Calls with no field behind
 * them do nothing or return an empty or refusing answer. RuntimeFixture keeps a model, a state and
 * a host side by side, and the test passes them on itself.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "model/project/project_model_test_support.h"
#include "plant_link/plant_link.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

// The rest of the program as the runtime sees it, for tests of the runtime's own functions: no
// engine, history stores of its own, a report dialog that answers `report_file`, and a record of
// what the runtime asked for.
class TestRuntimeHost : public hmi::RuntimeHost {
public:
    hmi::IoEngine* Engine() override { return nullptr; }
    // The four stores are handed out as references to the owning pointers, so a caller can create,
    // replace or drop one. Each is null until something fills it.
    std::unique_ptr<hmi::AlarmHistoryStore>& AlarmHistory() override { return alarm_history; }
    std::unique_ptr<hmi::ActionHistoryStore>& ActionHistory() override { return action_history; }
    std::unique_ptr<hmi::TrendStore>& TrendHistory() override { return trend_history; }
    std::unique_ptr<hmi::plant_link::PlantLink>& PlantLink() override { return plant_link; }
    ReadTest PlcReadTest() override { return {}; }
    void PollPlcReadTest() override {}
    void FinishPlcReadTest(bool, std::string text) override { finished_read_tests.push_back(std::move(text)); }
    hmi::VisionTagSources VisionSources() override { return {}; }
    bool VisionReceiving() override { return vision_receiving; }
    // Direct parameter writes are refused as not connected. RecipeVisionLink is the way to
    // simulate a working link, through vision_write_tracked, which is an empty function until a
    // test sets it.
    VisionWrite WriteVisionParameter(const std::string&, double) override { return VisionWrite::NotConnected; }
    bool VisionTextParameterReady(const std::string&) override { return false; }
    bool WriteVisionText(const std::string&, const std::string&) override { return false; }
    RecipeVision RecipeVisionLink() override { return {vision_write_tracked, vision_parameters}; }
    void OpenCommDiagnostics() override { ++comm_diagnostics_opened; }
    std::filesystem::path ChooseReportFile(const std::string&, const std::string& proposed_name) override {
        // Recorded before answering, so the proposed name is kept even when report_file is unset
        // and an empty path goes back.
        proposed_report_names.push_back(proposed_name);
        return report_file;
    }
    std::filesystem::path ChooseTrendCsv() override { return {}; }
    std::filesystem::path ChooseRecipeFile(bool) override { return recipe_file; }
    void SyncDirectAddressTags() override {}
    // The completion list is left untouched. The reason must not be null, since it is turned into
    // a std::string.
    void ReleaseHeldButtons(const char* reason, std::vector<hmi::WriteCompletion>*) override {
        releases.emplace_back(reason);
    }

    std::unique_ptr<hmi::AlarmHistoryStore> alarm_history;
    std::unique_ptr<hmi::ActionHistoryStore> action_history;
    std::unique_ptr<hmi::TrendStore> trend_history;
    std::unique_ptr<hmi::plant_link::PlantLink> plant_link;
    bool vision_receiving = false;
    std::function<std::uint64_t(const std::string& key, double value)> vision_write_tracked;
    std::map<std::string, double> vision_parameters;
    std::filesystem::path report_file;
    std::filesystem::path recipe_file;
    std::vector<std::string> proposed_report_names;
    std::vector<std::string> finished_read_tests;
    std::vector<std::string> releases;
    int comm_diagnostics_opened = 0;
};

// A project model with the runtime's state and the test host beside it.
struct RuntimeFixture {
    TestProjectModel model;
    // Alarm events raised through this state go to a handler that drops them.
    hmi::RuntimeState state{[](const hmi::AlarmEvent&) {}};
    TestRuntimeHost host;
};
