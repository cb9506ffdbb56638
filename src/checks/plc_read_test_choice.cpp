#include "checks/plc_read_test_choice.h"

#include <algorithm>

#include "app/runtime_hmi.h"

namespace {

bool IsEnabledDevice(const RuntimeHmi& hmi, int id) {
    return std::any_of(hmi.devices.begin(), hmi.devices.end(),
                       [id](const HmiDevice& device) { return device.id == id && device.enabled; });
}

bool IsPlcTagOf(const HmiTag& tag, int device_id) {
    return tag.source == kHmiSourceDevice && tag.device_id == device_id;
}

}  // namespace

void SyncPlcReadTestChoice(RuntimeHmi& hmi) {
    HmiPlcReadTest& test = hmi.plc_read_test;
    if (!IsEnabledDevice(hmi, test.device_id)) {
        if (test.active) hmi.FinishPlcReadTest(false, "测试中断：所选设备已变更或被停用。");
        const auto first = std::find_if(hmi.devices.begin(), hmi.devices.end(),
                                        [](const HmiDevice& device) { return device.enabled; });
        test.device_id = first == hmi.devices.end() ? 0 : first->id;
        test.tag_id = 0;
    }
    const bool tag_fits = std::any_of(hmi.tags.begin(), hmi.tags.end(), [&](const HmiTag& tag) {
        return tag.id == test.tag_id && IsPlcTagOf(tag, test.device_id);
    });
    if (tag_fits) return;
    const auto first = std::find_if(hmi.tags.begin(), hmi.tags.end(),
                                    [&](const HmiTag& tag) { return IsPlcTagOf(tag, test.device_id); });
    test.tag_id = first == hmi.tags.end() ? 0 : first->id;
}

void ChoosePlcReadTestDevice(RuntimeHmi& hmi, int device_id) {
    HmiPlcReadTest& test = hmi.plc_read_test;
    if (test.active) hmi.FinishPlcReadTest(false, "测试中断：切换了设备。");
    test.device_id = device_id;
    test.tag_id = 0;
    test.result.clear();
}

void ChoosePlcReadTestTag(RuntimeHmi& hmi, int tag_id) {
    HmiPlcReadTest& test = hmi.plc_read_test;
    if (test.active) hmi.FinishPlcReadTest(false, "测试中断：切换了读取地址。");
    test.tag_id = tag_id;
    test.result.clear();
}
