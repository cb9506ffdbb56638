#pragma once

#include <span>
#include <string_view>

// True when an argument names a developer switch, which a shipped workbench refuses: the argument's
// name (its text before the first "=") starts with "--smoke", "--runtime-fixture",
// "--runtime-benchmark", "--ui-review" or "--verify-", or starts with "--" and ends with "-fixture".
bool IsDeveloperSwitch(std::string_view argument);

// Checks every argument after the program name, except the value that follows a switch taking
// one (as the command line reads it), so a project named like a developer switch still starts.
bool HasDeveloperSwitch(std::span<const char* const> arguments);
