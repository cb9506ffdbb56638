#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HmiProjectModel;
class TextUsage;
struct HmiPage;
struct HmiTag;
struct HmiWidget;

namespace hmi {
struct DisplayState;
class DisplayHost;
struct ThemePalette;
}  // namespace hmi

// The pieces of the runtime page frame, each drawn into the current window.
namespace hmi {

// The page with the id, or null.
const HmiPage* FindPage(const std::vector<HmiPage>& pages, int id);
// The page a frame of the runtime page shows: the current one while the operator may open it,
// otherwise the first the operator may open; -1 for none.
int PageToShow(const HmiProjectModel& model, DisplayHost& host);
// The ribbon with the run state, page name, device, vision and alarm counts, the run switch and
// the page tabs.
void DrawStatusRibbon(HmiProjectModel& model, DisplayHost& host);
// Adds the texts the ribbon draws from the project texts' atlas, at the GUI font's size: baked with
// the project's, or the bake after the first frame that drew them would make every face recorded
// before it paint again.
void AddRibbonTexts(TextUsage& usage);
// The canvas child: page fill, background picture, border, then the widgets of the page and its
// underlays in model order.
void DrawPageCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified, bool popup);
// Records the faces of the widgets the canvas would show, without drawing them (FaceCache's
// rehearsal), in a canvas child of the current window: only the widgets whose whole look is a
// recorded face, so nothing else of the page is drawn or asked for.
void RehearsePageCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host);
// Records, in a canvas child of the current window as RehearsePageCanvas does, the faces of the
// widgets of the pages the next frame does not show, from where `display.other_pages` left off,
// until the slice has taken `nanoseconds` of processor time or the pass is done.
void RehearseOtherPagesCanvas(HmiProjectModel& model, DisplayState& display, DisplayHost& host,
                              std::int64_t nanoseconds);
// The popup window's body: header with the page name and "关闭", then the canvas.
void DrawPopupBody(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified);
// The popup window of an instance: the editor's offline preview has a window of its own under the
// same title, so the editor closing its popup never closes the preview's.
const char* PopupWindowName(bool offline_preview);
// Closes the popup window of that name when it is open; a popup nobody draws any more would stay
// modal and block every window.
void ClosePopupWindow(const char* name);
// One widget at its place on the canvas whose top-left corner is `origin_x`, `origin_y`, in the
// theme's colours when it follows the theme.
void DrawPageWidget(HmiProjectModel& model, DisplayState& display, DisplayHost& host, HmiWidget& widget, float origin_x,
                    float origin_y, const ThemePalette& theme, bool& modified);

// Whether the widget's whole look is a face the face cache records.
bool PaintsRecordedFace(const HmiWidget& widget);

// The open value entry of a value box in the box's place: an input field, or the keypad or
// keyboard window with a placeholder.
void DrawValueEntry(DisplayHost& host, HmiWidget& widget);
// The value a numeric box shows: divided by 10^decimals except for Float32, fixed decimals.
std::string DecimalText(const HmiWidget& widget, const HmiTag& tag);

// A button's or switch's write as the operator sees it: the feedback tooltip for 8 s and an
// action trace entry naming the value written (a warning when not accepted); an accepted device
// write is then followed to its completion. A release the page writes on its own says why.
void ReportWidgetWrite(DisplayHost& host, HmiWidget& widget, int tag_id, bool queued, double value, bool momentary,
                       const char* release_reason = nullptr);
// The end of a page frame, after the page and the popup: each held momentary widget not drawn
// in it writes its release, each value entry not drawn in it closes.
void EndPageFrame(HmiProjectModel& model, DisplayState& display, DisplayHost& host);
// Closes every open value entry (a page switch).
void CloseValueEntries(HmiProjectModel& model);

// What the ribbon counts of the enabled alarm rules: alarms, and the rules it cannot tell yet.
struct AlarmCounts {
    unsigned long long alarms = 0;
    unsigned long long awaiting_data = 0;
    unsigned long long data_lost = 0;
};
AlarmCounts CountAlarms(const HmiProjectModel& model, const DisplayHost& host);

}  // namespace hmi
