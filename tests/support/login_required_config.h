#pragma once

#include <string>

#include "model/records/access_config.h"

// An access configuration that requires a login and has one enabled administrator; applying
// it logs everyone out, leaving the read-only role.
inline HmiAccessConfig LoginRequiredConfig() {
    HmiAccessConfig config;
    config.enabled = true;
    hmi::Account admin;
    admin.name = "admin";
    admin.role = 3;
    admin.enabled = true;
    admin.salt = std::string(32, 'a');
    admin.digest = std::string(64, 'b');
    config.accounts.push_back(admin);
    return config;
}
