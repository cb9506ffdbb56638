#include <string>

#include <openssl/crypto.h>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "model/logging/hmi_logger.h"
#include "runtime/recipe_transfer.h"

void RuntimeHmi::TickAccess() {
    runtime_state->access_session.Poll(hmi::SteadyNowNs());
    if (runtime_state->access_session.status != runtime_state->access_status_seen) {
        runtime_state->access_status_seen = runtime_state->access_session.status;
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Access",
                                    runtime_state->access_session.status + " user=" + runtime_state->access_session.user);
        if (!runtime_state->offline_preview && !runtime_state->access_session.status.empty())
            RecordAction("用户与权限", runtime_state->access_session.status, 0);
        if (!runtime_state->access_session.HasRole(kHmiRoleAdministrator)) {
            OPENSSL_cleanse(runtime_state->access_page.new_password.data(), runtime_state->access_page.new_password.size());
            OPENSSL_cleanse(runtime_state->access_page.repeat_password.data(), runtime_state->access_page.repeat_password.size());
        }
    }
    if (!runtime_state->access_session.HasRole(kHmiRoleOperator) && runtime_state->recipe_transfer.InProgress()) runtime_state->recipe_transfer.StopTransfer();
}
