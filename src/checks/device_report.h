#pragma once

#include <string>
#include <vector>

#include "comm/device_packs.h"
#include "model/records/device_records.h"

namespace hmi {

// The pack's vendor options as "label=value · …", the device's own value or the pack's default;
// a hidden option only says whether it is set.
std::string DriverOptionSummary(const HmiDevice& device, const IDeviceDriver* pack);

}  // namespace hmi

// What the device report says of one device, from the project and its pack's declaration.
struct DeviceReportTexts {
    std::string device;
    std::string pack_name;
    std::string transport;
    std::string declared_verification;
    std::string write_acceptance;
    std::string panel_scope;
    std::string report_scope;
};
DeviceReportTexts DescribeDeviceForReport(const HmiDevice& device);

// A device transport's name as the report and the pack catalogue show it; "未知" for any other value.
const char* DeviceTransportName(int transport);

// The device verification report and the PLC field acceptance checklist; neither holds hosts,
// addresses, accounts or passwords. Both throw the row appender's errors.
std::string BuildVerificationReport(const std::vector<HmiDevice>& devices, const std::string& export_time);
std::string BuildAcceptanceChecklist(const std::vector<HmiDevice>& devices);
