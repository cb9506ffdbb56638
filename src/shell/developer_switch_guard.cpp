/*
 * Recognises command-line switches meant for developers by the shape of their names.
 * HasDeveloperSwitch walks the arguments, uses TakesValue to step over values, and asks
 * IsDeveloperSwitch about the rest.
 */
#include "shell/developer_switch_guard.h"

#include "shell/entry/startup_options.h"

#include <array>

bool IsDeveloperSwitch(std::string_view argument) {
    // Without "=" the search yields npos and substr keeps the whole argument; "--smoke=3" is cut
    // to "--smoke".
    const std::string_view name = argument.substr(0, argument.find('='));
    constexpr std::array<std::string_view, 5> kPrefixes = {"--smoke", "--runtime-fixture", "--runtime-benchmark",
                                                           "--ui-review", "--verify-"};
    for (const std::string_view prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return name.starts_with("--") && name.ends_with("-fixture");
}

bool HasDeveloperSwitch(std::span<const char* const> arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) {
            // A null entry must be skipped before it is turned into a string_view, which needs a
            // real string.
            continue;
        }
        if (TakesValue(arguments[i])) {
            // A project path or display name is never a switch, however it is spelled.
            ++i;
            // If the switch was the last argument, the index is now past the end and the loop
            // simply stops.
            continue;
        }
        if (IsDeveloperSwitch(arguments[i])) {
            return true;
        }
    }
    return false;
}
