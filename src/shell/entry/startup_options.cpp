/*
 * Turns the command line into StartupOptions in one pass from left to right, without printing or
 * checking whether the values make sense. Switches that take a value are handled first and consume
 * the next argument; the rest are matched as plain switches, then taken as a path or kept as
 * ignored.
 */
#include "shell/entry/startup_options.h"

bool TakesValue(std::string_view argument) {
    return argument == "--project" || argument == "--project-name" || argument == "--serial-port";
}

StartupOptions ParseCommandLine(int argc, const char* const* argv) {
    StartupOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool has_value = index + 1 < argc;
        if (TakesValue(argument)) {
            if (!has_value) {
                options.missing_value.emplace_back(argument);
                break;
            }
            // Moves index past the value so the loop does not see it again: "--project --new"
            // gives the path "--new" and leaves new_project false.
            const char* value = argv[++index];
            if (argument == "--project") {
                options.project_path = value;
            } else if (argument == "--project-name") {
                options.project_name = value;
            } else {
                // Reached for --serial-port alone; a switch added to TakesValue needs its own
                // branch above, or its value ends up here.
                options.serial_port = value;
            }
        } else if (argument == "--runtime") {
            // Leaves locked as it is, so a later --runtime does not undo --locked-runtime.
            options.editor = false;
        } else if (argument == "--locked-runtime") {
            options.editor = false;
            options.locked = true;
        } else if (argument == "--auto-start") {
            options.auto_start = true;
        } else if (argument == "--new") {
            options.new_project = true;
        } else if (argument == "--validate-project") {
            options.validate = true;
        } else if (argument == "--configure-port") {
            options.configure_port = true;
        } else if (argument == "--theme-dark") {
            options.theme_preset = 1;
        } else if (argument == "--theme-night") {
            options.theme_preset = 2;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (!argument.empty() && argument.front() != '-') {
            // A file manager or menu entry gives the file alone.
            options.project_path = argument;
        } else {
            options.ignored.emplace_back(argument);
        }
    }
    return options;
}
