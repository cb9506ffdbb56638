/*
 * Turns the launcher's arguments into option fields and decides, by file name alone, whether a
 * path is an HMI project. The parser writes just the fields an argument names, so values set
 * beforehand, such as the auto-start setting RunLauncher reads from its settings file, hold unless
 * a switch overrides them. The path tests never touch the disk, so a caller must check separately
 * that the file exists.
 */
#include "launcher/launch_options.h"

#include <algorithm>
#include <cctype>

namespace {

bool EqualsIgnoringAsciiCase(const std::string& text, const std::string& lower) {
    // Only text is lowered, so lower must already be in lower case; different lengths compare
    // unequal.
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

void ApplyLaunchArguments(const std::vector<std::string>& arguments, LaunchOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--configure") {
            options.configure = true;
        } else if (argument == "--configure-port") {
            options.configure_port = true;
        } else if (argument == "--wait-for-runtime") {
            options.wait_for_runtime = true;
        } else if (argument == "--verify-snapshot") {
            options.verify_snapshot = true;
        } else if (argument == "--auto-start") {
            options.auto_start = true;
        } else if (argument == "--no-auto-start") {
            options.auto_start = false;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if ((argument == "--project" || argument == "--serial-port") && !has_value) {
            // Tested before the branches that read arguments[++i], which would otherwise run past
            // the end of the list.
            options.missing_value.push_back(argument);
        } else if (argument == "--project") {
            options.project = arguments[++i];
        } else if (argument == "--serial-port") {
            options.serial_port = arguments[++i];
        } else if (!argument.empty() && argument.front() != '-') {
            options.project = argument;
        } else if (!argument.empty()) {
            options.ignored.push_back(argument);
        }
    }
}

bool IsHmiProjectPath(const std::filesystem::path& path) {
    return EqualsIgnoringAsciiCase(path.extension().string(), ".hmi") || IsHmiJsonProjectPath(path);
}

bool IsHmiJsonProjectPath(const std::filesystem::path& path) {
    // For "line.hmi.json" the stem is "line.hmi", whose own extension is ".hmi"; a plain
    // "line.json" fails here.
    return EqualsIgnoringAsciiCase(path.extension().string(), ".json") &&
           EqualsIgnoringAsciiCase(path.stem().extension().string(), ".hmi");
}
