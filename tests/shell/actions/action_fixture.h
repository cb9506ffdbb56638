#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "model/logging/hmi_logger.h"
#include "model/records/device_records.h"
#include "runtime/access_session.h"
#include "support/temp_folder.h"

// Login required, with `role_user` logged in at `role` (no user at all for a negative role).
inline void LogInWithRole(hmi::AccessSession& session, int role) {
    session.enabled = true;
    session.accounts = {hmi::Account{"admin", "", "", 3, true}};
    session.user.clear();
    if (role >= 0) {
        session.accounts.push_back(hmi::Account{"role_user", "", "", role, true});
        session.user = "role_user";
    }
    session.last_activity = hmi::SteadyNowNs();
}

inline HmiDevice MakeDevice(int id, std::string name, int transport, bool enabled = true) {
    HmiDevice device;
    device.id = id;
    device.name = std::move(name);
    device.transport = transport;
    device.enabled = enabled;
    return device;
}

// The messages of the recent log lines of `category`, oldest first; ClearRecentLog starts afresh.
inline std::vector<std::string> LogMessages(const std::string& category) {
    std::vector<std::string> messages;
    const std::string tag = "[" + category + "] ";
    for (const std::string& line : HmiLogger::Instance().Recent()) {
        const std::size_t at = line.find(tag);
        if (at != std::string::npos) messages.push_back(line.substr(at + tag.size()));
    }
    return messages;
}

inline void ClearRecentLog() { HmiLogger::Instance().ClearRecent(); }
