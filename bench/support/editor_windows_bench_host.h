/*
 * Serves the editing windows from one PageBenchProject, whose model, runtime state and runtime
 * host are passed to the runtime's functions. Stopping a run, replacing the communication setup
 * and forgetting live alarms are separate calls that each change a different part of that runtime
 * state. The tag picker is drawn through a second host built over the same project, so both see
 * the same tags. Choosers return empty paths, and reading another project fails with a message.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "editor/editor_windows_host.h"
#include "editor/properties/property_pickers.h"
#include "model/records/enumerations.h"
#include "runtime/access_tick.h"
#include "runtime/run_control.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"
#include "support/page_bench_project.h"
#include "support/property_bench_host.h"
#include "vision/vision_state.h"

// The editing windows' host as the program's adapter serves them, over the page benchmarks'
// project: records found through the runtime's indexes, the run and the login by the runtime's
// own functions, the tag picker by the property panel's. No chooser is installed; the windows it
// opens are only counted and no other project is read aside.
class EditorWindowsBenchHost final : public hmi::EditorWindowsHost {
public:
    // Both members refer to the caller's project, which must outlive this host.
    explicit EditorWindowsBenchHost(PageBenchProject& project) : project_(project), property_host_(project) {}

    HmiTag* FindTag(int id) override { return hmi::FindTag(project_.model, project_.runtime, id); }
    HmiDevice* FindDevice(int id) override { return hmi::FindDevice(project_.model, project_.runtime, id); }
    bool CommunicationRunning() const override { return project_.runtime.communication_on; }
    void StopCommunication() override {
        // Tested before SetRunning is called, so a stop is noted as requested only when there was
        // a run to stop; a call while communication is off leaves run_stop_requested as it was.
        if (project_.runtime.communication_on) project_.runtime.run_stop_requested = true;
        hmi::SetRunning(project_.model, project_.runtime, project_.runtime_host, false);
    }
    void CommunicationReplaced() override {
        hmi::RuntimeState& runtime = project_.runtime;
        // These records were gathered against the devices and tags in use before the change. Left
        // in place, a pending write filed under tag id 5 could be taken for one to the new tag 5.
        // Live alarms are not cleared here but by ForgetLiveAlarms.
        runtime.pending_writes.clear();
        runtime.device_failures.clear();
        runtime.tags_awaiting_reading.clear();
        runtime.tag_sample_times.clear();
        runtime.tag_change_baselines.clear();
    }
    void ForgetLiveAlarms() override { project_.runtime.alarm_runtime.ClearLive(); }
    bool EngineerSignedIn() override {
        // The tick comes first so that the role is judged on the session as the tick leaves it.
        // The question can therefore change runtime state.
        hmi::TickAccess(project_.runtime, project_.runtime_host);
        return project_.runtime.access_session.HasRole(kHmiRoleEngineer);
    }
    bool WriteTagText(int tag_id, const std::string& text) override {
        return hmi::WriteTagText(project_.model, project_.runtime, project_.runtime_host, tag_id, text);
    }
    const std::map<std::string, double>& VisionKeys(bool results) override {
        return results ? vision_.vision_result_values : vision_.vision_parameter_values;
    }
    const HmiVisionValue* FindVisionValue(const std::string& key) override {
        // Searches with find because operator[] would add an entry for an unknown key. The pointer
        // leads into the map itself and holds only while that entry exists.
        const auto found = vision_.vision_values.find(key);
        return found == vision_.vision_values.end() ? nullptr : &found->second;
    }
    bool DrawTagPicker(const char* label, int& binding, bool write_binding) override {
        return hmi::DrawTagPicker(project_.model, project_.editor, property_host_, label, binding, write_binding);
    }
    void OpenCommDiagnostics() override { ++windows_opened; }
    void OpenDeviceReport() override { ++windows_opened; }
    std::filesystem::path ChooseCommunicationProject() override { return {}; }
    std::filesystem::path ChooseTagImportFile() override { return {}; }
    std::filesystem::path ChooseAlarmCsv(bool) override { return {}; }
    std::unique_ptr<HmiProjectModel> ReadProjectAside(const std::filesystem::path&, std::string& error) override {
        // Failure is told in two ways that belong together: a null project and a filled error
        // text.
        error = "no project is read aside in a benchmark";
        return nullptr;
    }

    // Public so that a benchmark can read it; it adds up over the host's whole life and is never
    // reset here.
    int windows_opened = 0;

private:
    PageBenchProject& project_;
    PropertyBenchHost property_host_;
    hmi::VisionState vision_;
};
