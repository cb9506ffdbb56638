#pragma once

#include <vector>

#include "checks/report_export.h"
#include "comm/device_session.h"
#include "comm/io_records.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"
#include "runtime/plc_tag_index.h"
#include "vision/vision_key_tables.h"

namespace hmi {

// What the check windows need from the rest of the program: the editor's windows they open at a
// finding, the runtime's look-ups and communication, the vision link's key tables and the
// host's report file chooser.
class CheckWindowsHost {
public:
    virtual ~CheckWindowsHost() = default;

    // The property panel comes forward on the data page of the widget, selected alone on its
    // page; nothing happens when no widget has the id.
    virtual void ShowWidgetProperties(int widget_id) = 0;
    // The property panel comes forward with the current page's settings, nothing selected.
    virtual void ShowPageProperties() = 0;
    virtual void OpenAlarmRules() = 0;
    virtual void OpenRecipes() = 0;
    virtual void OpenTrends() = 0;

    // The save dialog for a new report; empty when no host installed it.
    virtual const ReportFileChooser& ChooseReportFile() = 0;
    // The vision program's latest result and parameter keys, for the checks of vision bindings.
    virtual HmiVisionKeyTables VisionKeys() const = 0;

    // The PLC tags by device, brought up to date with the records first.
    virtual const PlcTagIndex& PlcTagsByDevice() = 0;
    // The first device or tag with the id, or null; valid until its list changes.
    virtual const HmiDevice* FindDevice(int id) = 0;
    virtual const HmiTag* FindTag(int id) = 0;

    // Field communication is switched on.
    virtual bool CommunicationRunning() const = 0;
    // What a private engine of the read test opens its device's session with.
    virtual const DeviceSessionFactory& SessionFactory() const = 0;
    // The running lanes' figures: since the start, or of the recent window; empty without an engine.
    virtual std::vector<LaneStatus> LaneStatuses(bool recent) = 0;
};

}  // namespace hmi
