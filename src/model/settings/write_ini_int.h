#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes one integer key of one section of a settings file as decimal text; used once per key
// (the window placement at exit). A file that cannot be written keeps its old content.
struct WriteIniInt {
    std::string section;
    std::filesystem::path file;

    void operator()(std::string_view key, int value) const;
};
