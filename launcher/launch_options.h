#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What one start of the launcher decides from its command line, its settings and the picker.
struct LaunchOptions {
    std::filesystem::path project;
    std::string serial_port;
    bool configure = false;
    bool configure_port = false;
    bool wait_for_runtime = false;
    bool verify_snapshot = false;
    bool auto_start = true;
    bool help = false;                       // --help or -h: print the usage and do nothing else
    std::vector<std::string> ignored;        // the switches not understood, in order
    std::vector<std::string> missing_value;  // a value switch given last, without its value
};

// Applies the arguments after the program name in order, each compared whole and case-sensitive;
// a later one overrides an earlier one. "--project" and "--serial-port" take the next argument
// and are ignored as the last one; any other non-empty argument not beginning with "-" is the
// project; other switches are ignored and kept in `ignored` for the caller to name, a value switch
// as the last argument in `missing_value`.
void ApplyLaunchArguments(const std::vector<std::string>& arguments, LaunchOptions& options);

// True for the extension ".hmi", or ".json" after a stem ending in ".hmi", ignoring ASCII case.
bool IsHmiProjectPath(const std::filesystem::path& path);

// True for the second form only: ".json" after a stem ending in ".hmi", ignoring ASCII case.
bool IsHmiJsonProjectPath(const std::filesystem::path& path);
