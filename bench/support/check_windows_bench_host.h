#pragma once

#include <map>
#include <string>
#include <vector>

#include "checks/check_windows_host.h"
#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "model/project/project_model.h"
#include "runtime/plc_tags_by_device.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"

// The check windows' host as the program's adapter serves them: devices and tags found through
// the runtime's indexes, lane figures from field communication's real engine. The other windows
// a finding opens are not reached by a benchmark and do nothing.
class CheckWindowsBenchHost final : public hmi::CheckWindowsHost {
public:
    CheckWindowsBenchHost(HmiProjectModel& model, hmi::RuntimeState& runtime) : model_(model), runtime_(runtime) {}

    void ShowWidgetProperties(int) override {}
    void ShowPageProperties() override {}
    void OpenAlarmRules() override {}
    void OpenRecipes() override {}
    void OpenTrends() override {}
    const ReportFileChooser& ChooseReportFile() override { return chooser_; }
    // No vision snapshot arrived, as in the program without a link.
    HmiVisionKeyTables VisionKeys() const override { return HmiVisionKeyTables{results_, parameters_, false}; }
    const hmi::PlcTagIndex& PlcTagsByDevice() override { return hmi::PlcTagsByDevice(model_, runtime_); }
    const HmiDevice* FindDevice(int id) override { return hmi::FindDevice(model_, runtime_, id); }
    const HmiTag* FindTag(int id) override { return hmi::FindTag(model_, runtime_, id); }
    bool CommunicationRunning() const override { return runtime_.communication_on; }
    const hmi::DeviceSessionFactory& SessionFactory() const override { return factory_; }
    std::vector<hmi::LaneStatus> LaneStatuses(bool recent) override {
        return recent ? engine.RecentLaneStatuses() : engine.LaneStatuses();
    }

    hmi::IoEngine engine{hmi::CreateDeviceSession, &hmi::LogMomentaryRelease};

private:
    HmiProjectModel& model_;
    hmi::RuntimeState& runtime_;
    ReportFileChooser chooser_;
    hmi::DeviceSessionFactory factory_ = hmi::CreateDeviceSession;
    std::map<std::string, double> results_;
    std::map<std::string, double> parameters_;
};
