#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The start-up options of the workbench, read once from the command line; afterwards they serve
// as the shell's mode state.
struct StartupOptions {
    bool editor = true;                      // false after --runtime or --locked-runtime
    bool locked = false;                     // --locked-runtime
    bool auto_start = false;                 // --auto-start
    bool new_project = false;                // --new
    bool validate = false;                   // --validate-project
    bool configure_port = false;             // --configure-port
    std::optional<int> theme_preset;         // 1 for --theme-dark, 2 for --theme-night; the later one wins
    std::filesystem::path project_path;      // --project, as typed
    std::string project_name;                // --project-name, UTF-8
    std::string serial_port;                 // --serial-port
    bool help = false;                       // --help or -h: print the usage and do nothing else
    std::vector<std::string> ignored;        // every argument not understood, in order
    std::vector<std::string> missing_value;  // a value switch given last, without its value
};

// True for the switches that take the next argument as their value: "--project",
// "--project-name" and "--serial-port".
bool TakesValue(std::string_view argument);

// Reads the arguments after the program name. Switches match whole arguments, case-sensitively;
// an argument not starting with "-" is the project path, as --project gives it; other unknown
// arguments are ignored and kept in `ignored` for the caller to name. A switch that takes a value
// consumes the next argument, if any, and that value is never read as a switch, so a path spelled
// like a switch stays a path; when a value switch is the last argument it is kept in
// `missing_value` instead. A repeated value switch or path: the later one wins.
StartupOptions ParseCommandLine(int argc, const char* const* argv);
