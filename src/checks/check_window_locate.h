#pragma once

#include "checks/check_windows_host.h"
#include "model/project/project_model.h"

namespace hmi {

// The "属性" locate of a widget finding: its page becomes current, the widget is selected in the
// designer and the property panel shows it. Nothing happens when the widget is gone.
void LocateFindingWidget(CheckWindowsHost& host, int widget_id);
// The "属性" locate of a page finding: the page becomes current with nothing selected, so the
// property panel comes forward with the page's settings. Nothing happens for page id 0.
void LocateFindingPage(HmiProjectModel& project, CheckWindowsHost& host, int page_id);
// The widget with the id exists.
bool FindingWidgetExists(const HmiProjectModel& project, int widget_id);

}  // namespace hmi
