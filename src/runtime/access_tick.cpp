#include <string>

#include <openssl/crypto.h>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"

void RuntimeHmi::TickAccess() {
    access_session.Poll(hmi::SteadyNowNs());
    if (access_session.status != access_status_seen) {
        access_status_seen = access_session.status;
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Access",
                                    access_session.status + " user=" + access_session.user);
        if (!offline_preview && !access_session.status.empty())
            RecordAction("用户与权限", access_session.status, 0);
        if (!access_session.HasRole(kHmiRoleAdministrator)) {
            OPENSSL_cleanse(access_page.new_password.data(), access_page.new_password.size());
            OPENSSL_cleanse(access_page.repeat_password.data(), access_page.repeat_password.size());
        }
    }
    if (!access_session.HasRole(kHmiRoleOperator) && recipe_transfer.InProgress()) recipe_transfer.StopTransfer();
}
