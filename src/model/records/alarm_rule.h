/*
 * Holds the settings of one alarm together with its raised state and the macro steps for its two
 * transitions.
 */
#pragma once

#include <cstdint>
#include <string>

#include "model/records/macro_step.h"

struct HmiAlarmRule {
    int id = 1;
    bool enabled = true;
    std::string group = "默认";
    int severity = 1;
    int tag_id = 0;
    bool bit_alarm = true;
    int bit_index = 0;
    int trigger_value = 1;
    int compare_operator = 2;
    int compare_source = 0;
    double compare_constant = 0.0;
    int compare_tag_id = 0;
    std::string content = "设备报警";
    std::uint32_t content_color = 0xff1f2933u;
    HmiMacroStep on_raised;
    HmiMacroStep on_recovered;
    int count = 0;
    // Runtime: the alarm is currently raised; kept by the runtime engine.
    bool active = false;
    std::string last_time;

    // Compares `active`, `count` and `last_time` too, so two rules with the same settings differ
    // while only one is raised.
    bool operator==(const HmiAlarmRule&) const = default;
};
