/*
 * Takes the place of the program around the editing windows. Tags and devices are looked up in the
 * project model passed in, requests bump a counter or fill a list, and questions are answered from
 * public fields. A test sets those fields first, runs window code against the object, then reads
 * the counters and text_writes back. The model is held by reference, so it must outlive the host.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_windows_host.h"
#include "model/project/project_model.h"
#include "model/records/vision_value.h"

// The editing windows' port over a bare project model: records are found in the model itself,
// and what the windows ask of the rest of the program is counted or recorded.
class TestEditorWindowsHost final : public hmi::EditorWindowsHost {
public:
    explicit TestEditorWindowsHost(HmiProjectModel& model) : model_(model) {}

    HmiTag* FindTag(int id) override {
        return model_.tags.FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    HmiDevice* FindDevice(int id) override {
        return model_.devices.FindIf([id](const HmiDevice& device) { return device.id == id; });
    }
    bool CommunicationRunning() const override { return communication_running; }
    // Clears the flag as well as counting, so CommunicationRunning answers false from the next
    // call on.
    void StopCommunication() override {
        ++stop_requests;
        communication_running = false;
    }
    void CommunicationReplaced() override { ++communication_replacements; }
    void ForgetLiveAlarms() override { ++live_alarm_resets; }
    bool EngineerSignedIn() override { return engineer; }
    // The tag id is not looked up, so a write to an id without a tag is recorded and reported as
    // done too. Pairs keep the order of the calls.
    bool WriteTagText(int tag_id, const std::string& text) override {
        text_writes.emplace_back(tag_id, text);
        return true;
    }
    const std::map<std::string, double>& VisionKeys(bool results) override {
        return results ? vision_results : vision_parameters;
    }
    // The pointer leads into vision_values and holds until that entry is erased; a key not in the
    // map gives null.
    const HmiVisionValue* FindVisionValue(const std::string& key) override {
        const auto found = vision_values.find(key);
        return found == vision_values.end() ? nullptr : &found->second;
    }
    bool DrawTagPicker(const char*, int&, bool) override { return false; }
    void OpenCommDiagnostics() override { ++comm_diagnostics_opened; }
    void OpenDeviceReport() override { ++device_report_opened; }
    // The three choosers share one path, which stays empty until a test sets it.
    std::filesystem::path ChooseCommunicationProject() override { return chosen_file; }
    std::filesystem::path ChooseTagImportFile() override { return chosen_file; }
    std::filesystem::path ChooseAlarmCsv(bool) override { return chosen_file; }
    std::unique_ptr<HmiProjectModel> ReadProjectAside(const std::filesystem::path&, std::string& error) override {
        error = "no project beside the test";
        return nullptr;
    }

    bool communication_running = false;
    bool engineer = true;
    int stop_requests = 0;
    int communication_replacements = 0;
    int live_alarm_resets = 0;
    int comm_diagnostics_opened = 0;
    int device_report_opened = 0;
    std::vector<std::pair<int, std::string>> text_writes;
    std::map<std::string, double> vision_results;
    std::map<std::string, double> vision_parameters;
    std::map<std::string, HmiVisionValue> vision_values;
    std::filesystem::path chosen_file;

private:
    HmiProjectModel& model_;
};
