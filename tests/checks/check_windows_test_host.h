/*
 * Lets the check windows' logic run in tests without the application around it. Requests to open
 * another window are appended as short texts to a list that a test can compare afterwards, while
 * device and tag look-ups scan the project anew on each call, so a test may edit the project after
 * building the host. The project is held by reference and must outlive the host. The public fields
 * are switches and data a test sets before calling the code under test.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "checks/check_windows_host.h"
#include "comm/device_session.h"
#include "model/project/project_model_test_support.h"

// The check windows' host over a bare project model: look-ups search the model's lists, the
// other subsystems' windows are only recorded, communication is off unless a test switches it.
class TestCheckWindowsHost final : public hmi::CheckWindowsHost {
public:
    explicit TestCheckWindowsHost(const HmiProjectModel& project) : project_(project) {}

    void ShowWidgetProperties(int widget_id) override { requests.push_back("widget " + std::to_string(widget_id)); }
    void ShowPageProperties() override { requests.push_back("page"); }
    void OpenAlarmRules() override { requests.push_back("alarm rules"); }
    void OpenRecipes() override { requests.push_back("recipes"); }
    void OpenTrends() override { requests.push_back("trends"); }
    const ReportFileChooser& ChooseReportFile() override { return chooser; }
    // The last field stays false even when a test fills the two maps, so the host reports values
    // without a received vision snapshot.
    HmiVisionKeyTables VisionKeys() const override { return HmiVisionKeyTables{results, parameters, false}; }
    // The index gets the current lists and their revisions before it is handed out. The reference
    // points at a member, so it must not be kept beyond this host.
    const hmi::PlcTagIndex& PlcTagsByDevice() override {
        index_.Update(project_.devices, project_.tags, project_.Revisions()[RecordCollection::Devices],
                      project_.Revisions()[RecordCollection::Tags]);
        return index_;
    }
    const HmiDevice* FindDevice(int id) override {
        // The first match wins, and the result points into the project's vector, so it must not be
        // used after that list is reassigned or grows.
        for (const HmiDevice& device : project_.devices)
            if (device.id == id) return &device;
        return nullptr;
    }
    const HmiTag* FindTag(int id) override {
        for (const HmiTag& tag : project_.tags)
            if (tag.id == id) return &tag;
        return nullptr;
    }
    bool CommunicationRunning() const override { return communication_running; }
    const hmi::DeviceSessionFactory& SessionFactory() const override { return factory; }
    std::vector<hmi::LaneStatus> LaneStatuses(bool) override { return {}; }

    std::vector<std::string> requests;
    ReportFileChooser chooser;
    bool communication_running = false;
    hmi::DeviceSessionFactory factory = hmi::CreateDeviceSession;
    std::map<std::string, double> results;
    std::map<std::string, double> parameters;

private:
    const HmiProjectModel& project_;
    hmi::PlcTagIndex index_;
};
