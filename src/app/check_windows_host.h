#pragma once

#include <vector>

#include "app/runtime_hmi.h"
#include "checks/check_windows_host.h"

// The check windows' host in the composed program: the editor, runtime and vision state they ask
// for, reached through the application object.
class AppCheckWindowsHost final : public hmi::CheckWindowsHost {
public:
    explicit AppCheckWindowsHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    void ShowWidgetProperties(int widget_id) override;
    void ShowPageProperties() override;
    void OpenAlarmRules() override;
    void OpenRecipes() override;
    void OpenTrends() override;
    const ReportFileChooser& ChooseReportFile() override;
    HmiVisionKeyTables VisionKeys() const override;
    const hmi::PlcTagIndex& PlcTagsByDevice() override;
    const HmiDevice* FindDevice(int id) override;
    const HmiTag* FindTag(int id) override;
    bool CommunicationRunning() const override;
    const hmi::DeviceSessionFactory& SessionFactory() const override;
    std::vector<hmi::LaneStatus> LaneStatuses(bool recent) override;

private:
    RuntimeHmi& hmi_;
};
