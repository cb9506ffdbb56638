/*
 * Declares the adapter between the editing windows and the application. The windows call it
 * through the hmi::EditorWindowsHost interface, and a forward declaration of RuntimeHmi is enough
 * here because the class holds just a reference to it.
 */
#pragma once

#include "editor/editor_windows_host.h"

class RuntimeHmi;

// The editing windows' port over the application object.
class AppEditorWindowsHost final : public hmi::EditorWindowsHost {
public:
    explicit AppEditorWindowsHost(RuntimeHmi& app) : app_(app) {}

    HmiTag* FindTag(int id) override;
    HmiDevice* FindDevice(int id) override;
    bool CommunicationRunning() const override;
    void StopCommunication() override;
    void CommunicationReplaced() override;
    void ForgetLiveAlarms() override;
    bool EngineerSignedIn() override;
    bool WriteTagText(int tag_id, const std::string& text) override;
    const std::map<std::string, double>& VisionKeys(bool results) override;
    // Null when no value has the key.
    const HmiVisionValue* FindVisionValue(const std::string& key) override;
    bool DrawTagPicker(const char* label, int& binding, bool write_binding) override;
    void OpenCommDiagnostics() override;
    void OpenDeviceReport() override;
    std::filesystem::path ChooseCommunicationProject() override;
    std::filesystem::path ChooseTagImportFile() override;
    std::filesystem::path ChooseAlarmCsv(bool save) override;
    std::unique_ptr<HmiProjectModel> ReadProjectAside(const std::filesystem::path& file, std::string& error) override;

private:
    // Not owned: the application object must outlive this host.
    RuntimeHmi& app_;
};
