/*
 * Passes the calls of the editing windows on to a recording host held by value, so a test looks at
 * `base` for what a window asked for. The class derives from the interface and not from the
 * recording host, so each call is forwarded by hand. Only reading another project bypasses `base`:
 * it goes through the real file reader.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "editor/editor_windows_test_host.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_file_reader.h"
#include "model/records/access_config.h"

// The editing windows' port of the tests with the program's file services: another project is
// read aside as the program reads one, and the tag list chooser counts how often it is asked.
// Everything else is the recording port `base`.
class FileWindowsHost final : public hmi::EditorWindowsHost {
public:
    explicit FileWindowsHost(HmiProjectModel& model) : base(model) {}

    HmiTag* FindTag(int id) override { return base.FindTag(id); }
    HmiDevice* FindDevice(int id) override { return base.FindDevice(id); }
    bool CommunicationRunning() const override { return base.CommunicationRunning(); }
    void StopCommunication() override { base.StopCommunication(); }
    void CommunicationReplaced() override { base.CommunicationReplaced(); }
    void ForgetLiveAlarms() override { base.ForgetLiveAlarms(); }
    bool EngineerSignedIn() override { return base.EngineerSignedIn(); }
    bool WriteTagText(int tag_id, const std::string& text) override { return base.WriteTagText(tag_id, text); }
    const std::map<std::string, double>& VisionKeys(bool results) override { return base.VisionKeys(results); }
    const HmiVisionValue* FindVisionValue(const std::string& key) override { return base.FindVisionValue(key); }
    bool DrawTagPicker(const char* label, int& binding, bool write_binding) override {
        return base.DrawTagPicker(label, binding, write_binding);
    }
    void OpenCommDiagnostics() override { base.OpenCommDiagnostics(); }
    void OpenDeviceReport() override { base.OpenDeviceReport(); }
    std::filesystem::path ChooseCommunicationProject() override { return base.ChooseCommunicationProject(); }
    std::filesystem::path ChooseTagImportFile() override {
        // Counted before forwarding, so a request counts even when the chooser gives back an empty
        // path.
        ++tag_file_requests;
        return base.ChooseTagImportFile();
    }
    std::filesystem::path ChooseAlarmCsv(bool save) override { return base.ChooseAlarmCsv(save); }
    std::unique_ptr<HmiProjectModel> ReadProjectAside(const std::filesystem::path& file, std::string& error) override {
        // The file is read into a model of its own, so the project under test is not written to,
        // whether the read succeeds or fails.
        auto read = MakeModel();
        // The reader needs somewhere to put the access settings; they are dropped on return and
        // the caller gets the model alone.
        HmiAccessConfig access;
        // On failure the partly filled model is destroyed here and the caller gets null, with
        // `error` passed through from the reader.
        if (!ReadProjectFileInto(*read, access, file, error)) return nullptr;
        return read;
    }

    TestEditorWindowsHost base;
    int tag_file_requests = 0;
};
