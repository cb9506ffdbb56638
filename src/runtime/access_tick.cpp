/*
 * Polls the access session and reacts once to each status text that differs from the last one
 * seen, while the role check for a running recipe transfer is repeated on every call.
 */
#include "runtime/access_tick.h"

#include <string>

#include <openssl/crypto.h>

#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "runtime/action_recording.h"
#include "runtime/password_key.h"
#include "runtime/recipe_transfer.h"
#include "runtime/runtime_state.h"

namespace hmi {

void TickAccess(RuntimeState& state, RuntimeHost& host) {
    state.access_session.Poll(SteadyNowNs());
    // The remembered copy keeps a status from being logged again on each call. A status that
    // becomes empty is a change too: it is logged but not recorded as an action.
    if (state.access_session.status != state.access_status_seen) {
        state.access_status_seen = state.access_session.status;
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Access",
                                    state.access_session.status + " user=" + state.access_session.user);
        if (!state.offline_preview && !state.access_session.status.empty())
            RecordAction(state, host, "用户与权限", state.access_session.status, 0);
        if (!state.access_session.HasRole(kHmiRoleAdministrator)) {
            HmiAccessPageState& page = state.access_page;
            WipeText(page.new_password);
            WipeText(page.repeat_password);
        }
    }
    // Outside the status comparison, so a role lost without a new status text still stops the
    // transfer.
    if (!state.access_session.HasRole(kHmiRoleOperator) && state.recipe_transfer.InProgress())
        state.recipe_transfer.StopTransfer();
}

}  // namespace hmi
