/*
 * Answers the runtime's questions about the rest of the program by reading the application
 * object's members at the moment of the call. Nothing is cached, so each answer follows the
 * present state. Vision values, their validity and the write callbacks come from vision_state, the
 * image source from display_state and the read test from check_windows. These pointers are
 * dereferenced untested and must be set first.
 */
#include "app/runtime_host.h"

#include <utility>

#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "vision/vision_state.h"

namespace {

// A missing key counts as not valid, the same as a stored false. With a=true and b=false, a gives
// true while b and an unlisted c give false. Using find also keeps the lookup from adding entries.
bool KeyValid(const std::map<std::string, bool>& valid, const std::string& key) {
    const auto it = valid.find(key);
    return it != valid.end() && it->second;
}

}  // namespace

// Ownership stays with the application object, and the pointer is null while no engine is set.
hmi::IoEngine* AppRuntimeHost::Engine() { return hmi_.io_engine.get(); }

std::unique_ptr<hmi::AlarmHistoryStore>& AppRuntimeHost::AlarmHistory() { return hmi_.alarm_history_store; }

std::unique_ptr<hmi::ActionHistoryStore>& AppRuntimeHost::ActionHistory() { return hmi_.action_history_store; }

std::unique_ptr<hmi::TrendStore>& AppRuntimeHost::TrendHistory() { return hmi_.trend_store; }

std::unique_ptr<hmi::plant_link::PlantLink>& AppRuntimeHost::PlantLink() { return hmi_.plant_link; }

hmi::RuntimeHost::ReadTest AppRuntimeHost::PlcReadTest() {
    const HmiPlcReadTest& test = hmi_.check_windows->plc_read_test;
    // The braces fill ReadTest by position, so this order must follow the order of its fields.
    return {test.active, test.standalone, test.device_id, test.tag_id, test.started_ns};
}

void AppRuntimeHost::PollPlcReadTest() { hmi_.PollPlcReadTest(); }

void AppRuntimeHost::FinishPlcReadTest(bool success, std::string text) {
    hmi_.FinishPlcReadTest(success, std::move(text));
}

hmi::VisionTagSources AppRuntimeHost::VisionSources() {
    const hmi::VisionState& vision = *hmi_.vision_state;
    // The cast asks only whether an image source is set. The rest are addresses of maps inside
    // vision_state, so the result must not outlive that object.
    return {static_cast<bool>(hmi_.display_state->vision_image), &vision.vision_values, &vision.vision_value_valid,
            &vision.vision_result_values, &vision.vision_parameter_values};
}

// One entry is enough, and validity is not looked at: a value marked invalid still counts as
// receiving.
bool AppRuntimeHost::VisionReceiving() { return !hmi_.vision_state->vision_values.empty(); }

hmi::RuntimeHost::VisionWrite AppRuntimeHost::WriteVisionParameter(const std::string& address, double value) {
    hmi::VisionState& vision = *hmi_.vision_state;
    // Without a link the value is kept for the link to come.
    if (!vision.vision_write_value) {
        // The index operator adds an address not seen before, so writing 2.5 to a new one stores
        // it and returns Stored.
        vision.vision_parameter_values[address] = value;
        return VisionWrite::Stored;
    }
    // With a link, the address must be a known parameter and its value valid. One that is listed
    // as a parameter but has no validity entry yields NotConnected, and the callback is not
    // called.
    if (!vision.vision_parameter_values.contains(address) || !KeyValid(vision.vision_value_valid, address))
        return VisionWrite::NotConnected;
    // The new value is not put into vision_parameter_values here, so the map keeps the old one
    // after Sent.
    return vision.vision_write_value(address, value) ? VisionWrite::Sent : VisionWrite::NotSent;
}

// Ready takes a text callback, a received value whose value_kind is not 0, and validity. Unlike
// the numeric write, it looks in vision_values and not among the parameters.
bool AppRuntimeHost::VisionTextParameterReady(const std::string& address) {
    const hmi::VisionState& vision = *hmi_.vision_state;
    const auto entry = vision.vision_values.find(address);
    return vision.vision_write_text && entry != vision.vision_values.end() && entry->second.value_kind != 0 &&
           KeyValid(vision.vision_value_valid, address);
}

// Call this only after VisionTextParameterReady gave true, since the callback is tested there and
// not here.
bool AppRuntimeHost::WriteVisionText(const std::string& address, const std::string& text) {
    return hmi_.vision_state->vision_write_text(address, text);
}

void AppRuntimeHost::OpenCommDiagnostics() { hmi_.check_windows->show_comm_diagnostics = true; }

std::filesystem::path AppRuntimeHost::ChooseReportFile(const std::string& type_label,
                                                       const std::string& proposed_name) {
    // With no chooser set the result is an empty path, so callers must take an empty path as no
    // file chosen. The two choosers below follow the same rule.
    if (!hmi_.choose_report_file) return {};
    return hmi_.choose_report_file(type_label, proposed_name);
}

std::filesystem::path AppRuntimeHost::ChooseTrendCsv() {
    if (!hmi_.choose_trend_csv) return {};
    return hmi_.choose_trend_csv();
}

std::filesystem::path AppRuntimeHost::ChooseRecipeFile(bool save) {
    if (!hmi_.choose_recipe_file) return {};
    return hmi_.choose_recipe_file(save);
}

void AppRuntimeHost::SyncDirectAddressTags() { hmi_.SyncAllDirectAddressTags(); }

void AppRuntimeHost::ReleaseHeldButtons(const char* reason, std::vector<hmi::WriteCompletion>* lane_releases) {
    hmi_.ReleaseHeldButtons(reason, lane_releases);
}

hmi::RuntimeHost::RecipeVision AppRuntimeHost::RecipeVisionLink() {
    const hmi::VisionState& vision = *hmi_.vision_state;
    return {vision.vision_write_tracked, vision.vision_parameter_values};
}
