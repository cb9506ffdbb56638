/*
 * Answers access queries from the runtime's access session and resets page navigation, using 0 for
 * no page.
 */
#include "app/runtime_hmi.h"

#include "runtime/runtime_state.h"

bool RuntimeHmi::HasEngineerRole() const { return runtime_state->access_session.HasRole(kHmiRoleEngineer); }
// Returns the live session through its configuration base, not a copy.
const HmiAccessConfig& RuntimeHmi::SavedAccess() const { return runtime_state->access_session; }

void RuntimeHmi::ResetPageNavigation() {
    runtime_state->pending_page_id = 0;
    runtime_state->popup_page_id = 0;
    runtime_state->popup_visible = false;
    runtime_state->entered_page_id = 0;
    runtime_state->entered_popup_id = 0;
}
