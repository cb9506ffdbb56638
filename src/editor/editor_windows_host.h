#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

class HmiProjectModel;
struct HmiDevice;
struct HmiTag;
struct HmiVisionValue;

namespace hmi {

// What the editing windows (devices, tags, alarm rules, macros, string table, visual masters)
// need from the rest of the program.
class EditorWindowsHost {
public:
    virtual ~EditorWindowsHost() = default;

    // The project's records through the program's look-up indexes; valid until the list changes.
    virtual HmiTag* FindTag(int id) = 0;
    virtual HmiDevice* FindDevice(int id) = 0;

    // Field communication: whether it runs, and switching it off (the shell's run switch follows).
    virtual bool CommunicationRunning() const = 0;
    virtual void StopCommunication() = 0;
    // The devices and tags were replaced: the live state kept for the old ones goes, and the
    // connection check and the build precheck are asked to run again.
    virtual void CommunicationReplaced() = 0;
    // The alarm rules were replaced: the live alarm states go.
    virtual void ForgetLiveAlarms() = 0;

    // Whether the signed-in user holds the engineer role, the session brought up to date first.
    virtual bool EngineerSignedIn() = 0;
    // An operator's text write to a tag, checked and queued as from a widget.
    virtual bool WriteTagText(int tag_id, const std::string& text) = 0;

    // The vision project's open keys, results or parameters, and a key's description.
    virtual const std::map<std::string, double>& VisionKeys(bool results) = 0;
    virtual const HmiVisionValue* FindVisionValue(const std::string& key) = 0;

    // The one control that binds anything to a tag, shared with the property panel; true when
    // the binding was chosen or cleared in this frame.
    virtual bool DrawTagPicker(const char* label, int& binding, bool write_binding) = 0;

    // Other windows.
    virtual void OpenCommDiagnostics() = 0;
    virtual void OpenDeviceReport() = 0;

    // The choosers; an empty path when cancelled or when the shell installed none.
    virtual std::filesystem::path ChooseCommunicationProject() = 0;
    virtual std::filesystem::path ChooseTagImportFile() = 0;
    virtual std::filesystem::path ChooseAlarmCsv(bool save) = 0;

    // Another project file read into a model of its own, never opened: nothing beside the file
    // (history databases) is created or written. Null with the reason in `error`.
    virtual std::unique_ptr<HmiProjectModel> ReadProjectAside(const std::filesystem::path& file,
                                                              std::string& error) = 0;
};

}  // namespace hmi
