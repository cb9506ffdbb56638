#pragma once

#include <memory>
#include <string>

#include "comm/device_session.h"
#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"

inline std::unique_ptr<RuntimeHmi> MakeHmi() { return std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession); }

// The newest line of the logger's recent ring, or "" when it is empty.
inline std::string LastLogLine() {
    const auto recent = HmiLogger::Instance().Recent();
    return recent.empty() ? std::string() : recent.back();
}

inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A vector widget (image widget drawing a built-in symbol) on the given page.
inline HmiWidget& AddVectorWidget(RuntimeHmi& hmi, int page_id, int symbol) {
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    widget.page_id = page_id;
    widget.type = 9;
    widget.vector_symbol = symbol;
    widget.name = "向量" + std::to_string(widget.id);
    hmi.widgets.push_back(widget);
    return hmi.widgets.back();
}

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
