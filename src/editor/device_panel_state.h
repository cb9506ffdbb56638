#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "comm/opc_session.h"
#include "editor/devices/opc_browse_task.h"
#include "editor/sealed_password_rows.h"

// What the device window keeps outside the project.
struct HmiDevicePanelState {
    // Kept across frames and projects; a missing device falls back to the first one.
    int selected_device_id = 0;
    bool serial_ports_listed = false;
    std::vector<std::string> serial_ports;
    std::string pack_search;
    // Shared with the device pack report window.
    std::string message;
    // A device whose deletion waits for the engineer's confirmation (0: none).
    int delete_request_id = 0;
    // The withdrawn-acceptance notice of this frame.
    bool acceptance_withdrawn = false;
    // The acceptance record is being typed in this frame.
    bool record_typing = false;

    // OPC UA: the password being typed, for one device only, never stored in plain text.
    static constexpr std::size_t kMaxPasswordBytes = 255;
    std::string password;
    int password_device = -1;
    // Where a browse starts: never saved, so bounded on its own, not by the project file's room.
    static constexpr std::size_t kMaxBrowseStartBytes = 4096;
    std::string browse_start = "i=85";
    // Whose browse the result is: the device and its host when it started.
    int browse_device = -1;
    std::string browse_host;
    OpcBrowseTask browse;
    hmi::OpcBrowseResult browse_result;

    // Drops what belongs to the project being replaced: the typed password, a browse still
    // running (without waiting for it) and its result, a pending deletion.
    void ForgetProject() {
        WipePassword();
        password_device = -1;
        browse.Cancel();
        browse_device = -1;
        browse_host.clear();
        browse_result = hmi::OpcBrowseResult();
        delete_request_id = 0;
        message.clear();
    }

    // Through a volatile pointer so the wipe of a password is never left out, then emptied.
    void WipePassword() { hmi::WipeTypedPassword(password); }
};
