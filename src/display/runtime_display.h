#pragma once

#include <string>
#include <vector>

#include "display/hmi_image.h"

class HmiProjectModel;
struct HmiWidget;
struct ImVec2;

namespace hmi {

struct DisplayState;
struct WriteCompletion;
class DisplayHost;

// The runtime display: the page with its ribbon, tabs and widgets (or, with `popup_body`, the
// body of the popup window), the popup window, and the alarm table widget drawn at the cursor.
void DrawRuntimePage(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool designer, bool& modified,
                     bool popup_body);
void DrawPopupPage(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool editor_mode, bool& modified);
void DrawAlarmTable(const HmiProjectModel& model, DisplayHost& host, const HmiWidget& widget, float scale,
                    bool preview);
std::string CurrentPageName(const HmiProjectModel& model);

// Widget state rules: the display and interaction conditions over the live tags, and texts of
// the string table in the runtime language.
bool DisplayConditionMet(DisplayHost& host, const HmiWidget& widget);
bool InteractionAllowed(DisplayHost& host, const HmiWidget& widget);
std::string ResolveText(const HmiProjectModel& model, int text_id, const std::string& fallback);
std::string WidgetText(const HmiProjectModel& model, const HmiWidget& widget);

// Writes the owed release of every held momentary widget at once, saying why. After the lanes
// stopped (`lane_releases` not null), which release their own held device outputs, only other
// tags are written; a held device output tells, and takes out, what its lane reported.
void ReleaseHeldButtons(HmiProjectModel& model, DisplayState& display, DisplayHost& host, const char* reason,
                        std::vector<WriteCompletion>* lane_releases);

// A picture reference of the project (relative to the project's folder) through the host's
// loader; every failure comes back as the image's error text.
HmiImage ResolveImage(const HmiProjectModel& model, const DisplayState& display, const std::string& reference);
// Draws the picture into min..max of the current window in image mode 0 fit, 1 stretch or
// 2 fill (other values fit); without a picture, the outline and the reason when asked.
void DrawImage(const HmiProjectModel& model, const DisplayState& display, const std::string& reference, int image_mode,
               ImVec2 min, ImVec2 max, bool placeholder);
// The window "图片资源" while it is open; `modified` is set when it changed a reference.
void DrawImageResources(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified);
// Gives the selected image widget, else the current page's background, the reference as one
// undo step; engineers only, and never to a locked widget or one linked to a visual master.
// True when the project changed.
bool SetImageReference(HmiProjectModel& model, DisplayHost& host, const std::string& reference);

}  // namespace hmi
