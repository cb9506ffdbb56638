#pragma once

#include <string>

#include "shell/entry/single_instance.h"

// How a second start ends: the exit code of its outcome and, when its project was not handed
// over, what it tells the user (on standard error, and in a message where a window can be shown).
struct SecondStartReport {
    int exit_code = 0;
    std::string text;  // empty when the running instance took the hand-over
    // When it took it: which program did, for standard error alone, so that a start from a build
    // folder never ends in silence while another window shows the project.
    std::string taken_by;
};

SecondStartReport ReportSecondStart(const InstanceClaim& claim);
