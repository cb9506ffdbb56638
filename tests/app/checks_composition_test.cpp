// The check windows' locates as the composed program runs them: a finding brings the editor's
// selection and property panel forward through the program's real adapter.
#include <gtest/gtest.h>

#include <vector>

#include "app/check_windows_host.h"
#include "app/runtime_hmi.h"
#include "checks/check_window_locate.h"
#include "comm/device_session.h"
#include "editor/editor_state.h"

namespace {

// The model starts on page 1 with two other widgets selected, so the page, the selection and the
// primary widget all have to change for the checks to hold.
TEST(CheckWindowLocate, AWidgetFindingSelectsTheWidgetAloneOnItsPage) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    HmiWidget widget;
    widget.id = 12;
    widget.page_id = 4;
    hmi.widgets = {widget};
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    EXPECT_TRUE(hmi::FindingWidgetExists(hmi, 12));
    hmi::LocateFindingWidget(host, 12);
    EXPECT_EQ(hmi.current_page_id, 4);
    EXPECT_EQ(hmi.editor_state->selected_widget_ids, std::vector<int>{12});
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 12);
    // Asks for page 1 while page 4 is current, so a failed locate that still switched the page
    // would show in the next check.
    EXPECT_FALSE(hmi.LocateWidget(99, 1));
    EXPECT_EQ(hmi.current_page_id, 4) << "a missing widget changes nothing";
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward";
}

// Ids 3 and 7 are selected without any such widgets in the model; only the clearing of the
// selection matters here.
TEST(CheckWindowLocate, APageFindingShowsThePageSettingsInFront) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.editor_state->primary_widget_id = 3;
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    hmi::LocateFindingPage(hmi, host, 0);
    // Also shows that the panel starts hidden, so its appearance below is the work of the second
    // locate.
    EXPECT_FALSE(hmi.editor_state->show_properties) << "no page, no locate";
    hmi::LocateFindingPage(hmi, host, 5);
    EXPECT_EQ(hmi.current_page_id, 5);
    EXPECT_TRUE(hmi.editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 0);
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward, as the other locates do";
}

}  // namespace
