#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The sanitizer settings this test process runs with, as environment entries for a child that is
// started with an environment of its own: our programs built with the sanitizers must read the
// same options as the test that starts them. Empty in a normal build.
inline std::vector<std::string> SanitizerEnvironment() {
    std::vector<std::string> entries;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    }
    return entries;
}
