/*
 * Keeps the read test's device and tag pointing at something that can be read. The two Choose
 * functions store the user's pick without judging it, and SyncPlcReadTestChoice replaces a pick
 * that does not fit the project. Where a running test is ended, FinishPlcReadTest is called before
 * the ids are overwritten, because it builds its log line from them.
 */
#include "checks/plc_read_test_choice.h"

#include <algorithm>
#include <vector>

#include "checks/plc_read_test_run.h"
#include "runtime/plc_tag_index.h"

namespace hmi {

namespace {

bool IsEnabledDevice(const HmiProjectModel& project, int id) {
    return std::any_of(project.devices.begin(), project.devices.end(),
                       [id](const HmiDevice& device) { return device.id == id && device.enabled; });
}

bool IsPlcTagOf(const HmiTag& tag, int device_id) {
    return tag.source == kHmiSourceDevice && tag.device_id == device_id;
}

}  // namespace

void SyncPlcReadTestChoice(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    HmiPlcReadTest& test = state.plc_read_test;
    if (!IsEnabledDevice(project, test.device_id)) {
        if (test.active) FinishPlcReadTest(state, host, false, "测试中断：所选设备已变更或被停用。");
        const auto first = std::find_if(project.devices.begin(), project.devices.end(),
                                        [](const HmiDevice& device) { return device.enabled; });
        // 0 stands for no device. Clearing the tag as well lets the search below settle on the new
        // device's first PLC tag.
        test.device_id = first == project.devices.end() ? 0 : first->id;
        test.tag_id = 0;
    }
    // Only the device's own PLC tags, not the whole list: the window does this every frame.
    const PlcTagIndex& plc_tags = host.PlcTagsByDevice();
    const std::size_t device = plc_tags.DevicePosition(test.device_id);
    // A named empty vector lets the reference below bind to either list without copying; a
    // temporary here would make the conditional copy the index's list on every frame.
    const std::vector<std::size_t> none;
    const std::vector<std::size_t>& own = device == PlcTagIndex::kNoDevice ? none : plc_tags.TagsOfDevice(device);
    const bool tag_fits = std::any_of(own.begin(), own.end(), [&](std::size_t position) {
        // The index holds positions in project.tags, not ids, so it must have been built from this
        // same tag list.
        const HmiTag& tag = project.tags[position];
        return tag.id == test.tag_id && IsPlcTagOf(tag, test.device_id);
    });
    if (tag_fits) return;
    const auto first = std::find_if(own.begin(), own.end(), [&](std::size_t position) {
        return IsPlcTagOf(project.tags[position], test.device_id);
    });
    test.tag_id = first == own.end() ? 0 : project.tags[*first].id;
}

void ChoosePlcReadTestDevice(CheckWindowsState& state, CheckWindowsHost& host, int device_id) {
    HmiPlcReadTest& test = state.plc_read_test;
    if (test.active) FinishPlcReadTest(state, host, false, "测试中断：切换了设备。");
    test.device_id = device_id;
    test.tag_id = 0;
    // The interruption text has gone to the log by now; the window starts the new choice with an
    // empty result. The tag stays 0 until the next SyncPlcReadTestChoice.
    test.result.clear();
}

void ChoosePlcReadTestTag(CheckWindowsState& state, CheckWindowsHost& host, int tag_id) {
    HmiPlcReadTest& test = state.plc_read_test;
    if (test.active) FinishPlcReadTest(state, host, false, "测试中断：切换了读取地址。");
    test.tag_id = tag_id;
    test.result.clear();
}

}  // namespace hmi
