#pragma once

#include <string>
#include <vector>

class HmiProjectModel;
struct HmiDevice;
struct HmiTag;
struct HmiTagPanelState;

namespace hmi {
class EditorWindowsHost;
}

// The fields of one tag in the tag window, by its data source. True when the project changed.
bool DrawTagEditor(const HmiProjectModel& model, HmiTagPanelState& panel, hmi::EditorWindowsHost& host, HmiTag& tag);

// A name typed or picked for a tag that the direct-address widgets reserve for their hidden tags
// is taken back: the tag keeps `before` and `message` says why. True when it was taken back.
bool KeepTagNameOutOfReserve(HmiTag& tag, const std::string& before, std::string& message);

// A new tag of a project with exactly one device is set to read from it (its id and its pack's
// default word order), so choosing the PLC device as source finds it chosen; the source stays.
void PreselectOnlyDevice(const std::vector<HmiDevice>& devices, HmiTag& tag);
