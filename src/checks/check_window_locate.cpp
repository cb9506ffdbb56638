/*
 * Takes the user from a finding to the widget or page it concerns, by way of the host's property
 * panel.
 */
#include "checks/check_window_locate.h"

#include <algorithm>

namespace hmi {

bool FindingWidgetExists(const HmiProjectModel& project, int widget_id) {
    return std::any_of(project.widgets.begin(), project.widgets.end(),
                       [widget_id](const HmiWidget& widget) { return widget.id == widget_id; });
}

void LocateFindingWidget(CheckWindowsHost& host, int widget_id) { host.ShowWidgetProperties(widget_id); }

void LocateFindingPage(HmiProjectModel& project, CheckWindowsHost& host, int page_id) {
    if (page_id == 0) return;
    // This must come before the host call, which shows the settings of whichever page is current.
    project.current_page_id = page_id;
    host.ShowPageProperties();
}

}  // namespace hmi
