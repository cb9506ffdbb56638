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

// Runs tar with the arguments in a UTF-8 locale (so that names keep their UTF-8 form), its output
// into `output_file`, which must not exist yet and stays for the caller to read and remove. Tar
// works in `working_folder`, a folder the job itself uses: the user's own working folder may be
// one tar cannot enter. True when tar ended with exit code 0; otherwise false with the user's
// message.
bool RunTarToFile(const std::filesystem::path& tar, const std::vector<std::string>& arguments,
                  const std::filesystem::path& working_folder, const std::filesystem::path& output_file,
                  std::string& message, const TarRunLimits& limits = {});

}  // namespace hmi::exchange
