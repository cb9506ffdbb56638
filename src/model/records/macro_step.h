#pragma once

// One action: every restricted-macro step and every event binding of devices, tags, pages and
// alarm rules uses this layout.
struct HmiMacroStep {
    int action = 0;
    int tag_id = 0;
    double value = 0.0;
    int alarm_id = 0;
    int required_role = 1;

    bool operator==(const HmiMacroStep&) const = default;
};
