/*
 * Runs a CSV file through Python's csv module, so tests can compare it with what an independent
 * reader makes of it. One function returns the rows as JSON text, and the other parses that text
 * line by line into fields. Error output and a failure note share the same text, so a failed run
 * shows up as a line that is no JSON list.
 */
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_programs.h"

// Each row as Python's csv module reads the file (utf-8-sig), one JSON list per line.
inline std::string ParsedByPython(const std::filesystem::path& file) {
    const std::string command =
        "/usr/bin/python3 -c 'import csv, json, sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "    for row in csv.reader(f): print(json.dumps(row, ensure_ascii=False))' '" +
        file.string() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(MarkedCommand(command).c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "python failed";
    return output;
}

// The same rows as fields; empty when Python could not read the file.
inline std::vector<std::vector<std::string>> CsvRowsByPython(const std::filesystem::path& file) {
    std::vector<std::vector<std::string>> rows;
    const std::string lines = ParsedByPython(file);
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        const std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? lines.size() : end + 1;
        // Passing false turns a parse error into a discarded value instead of an exception, so a
        // traceback or the failure note leads to the empty result.
        const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        if (!row.is_array()) return {};
        rows.push_back(row.get<std::vector<std::string>>());
    }
    return rows;
}
