/*
 * Runs shell commands and Python scripts for the producer tests and reads whole files into
 * strings. Scripts go through the same command runner, so a script that fails throws just as a
 * failed command does. File reading reports failure differently, with an empty result.
 */
#pragma once

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/test_programs.h"

// The standard output of a shell command; throws when it cannot run or fails.
inline std::string CommandOutput(const std::string& command) {
    FILE* pipe = popen(MarkedCommand(command).c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    std::string output;
    std::array<char, 4096> chunk;
    size_t read = 0;
    while ((read = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), read);
    // pclose gives a wait status, not an exit code: exit code 1 arrives as 256. A command ended by
    // a signal, or a failing pclose, does not count as exited and throws too.
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

// Runs one of the producer tests' Python scripts with Debian's interpreter.
inline std::string PythonScriptOutput(const std::string& script, const std::string& arguments) {
    // The shell splits the arguments at spaces, so one string can carry several.
    return CommandOutput(std::string("/usr/bin/python3 ") + RIDIDOD_SOURCE_DIR + "/tests/producer/scripts/" + script +
                         " " + arguments);
}

// A file that cannot be opened gives the same empty string as an empty file.
inline std::string FileBytes(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    std::string bytes;
    std::array<char, 4096> chunk;
    size_t read = 0;
    while ((read = fread(chunk.data(), 1, chunk.size(), file)) > 0) bytes.append(chunk.data(), read);
    fclose(file);
    return bytes;
}
