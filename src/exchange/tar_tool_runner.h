#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The system's tar tool packs and unpacks migration packages; this program has no zip code.
namespace hmi::exchange {

inline constexpr std::chrono::milliseconds kTarTimeLimit{30000};

// Where the system's tar tool is.
std::filesystem::path TarToolPath();

// The suffix of every staging folder and temporary file of the package jobs: process id, "_",
// monotonic milliseconds, "_", and a process-wide counter from 0. Never the same twice.
std::string UniqueNameSuffix();

// Limits of one tar run: the time limit, and a watch asked about every 10 ms while tar runs whose
// false answer stops it with `watch_message`.
struct TarRunLimits {
    std::chrono::milliseconds time_limit = kTarTimeLimit;
    std::function<bool()> watch;
    std::string watch_message;
};

// Where a tar run works: the held folder it works in, the open file its output goes to (made
// new by the caller, which reads and removes it), and the package it reads, open (-1 for none).
struct TarRunFiles {
    int working_folder = -1;
    int output = -1;
    int package = -1;
};

// The name under which tar reads the package it was handed: the very file the caller opened,
// whatever is renamed into the package's place meanwhile.
inline constexpr const char* kHandedPackage = "/dev/fd/3";

// The message when the file for tar's output could not be made.
inline constexpr const char* kTarOutputNotCreated = "无法创建迁移包校验记录";

// Runs tar with the arguments in a UTF-8 locale (so that names keep their UTF-8 form) in the held
// folder of `files`, its output into their output file. True when tar ended with exit code 0;
// otherwise false with the user's message.
bool RunTarToFile(const std::filesystem::path& tar, const std::vector<std::string>& arguments, const TarRunFiles& files,
                  std::string& message, const TarRunLimits& limits = {});

}  // namespace hmi::exchange
