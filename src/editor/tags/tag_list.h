#pragma once

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "editor/tags/tag_import.h"

// The rows of a tag list file, or why the file was refused (then no rows).
struct TagList {
    std::vector<HmiImportedTag> rows;
    std::string error;
};

// Reads a CSV (extension ".csv" or ".CSV") or XML tag list of at most 16 MiB. Touches nothing
// but the file, so it may run on any thread.
TagList ReadTagList(const std::filesystem::path& path);

// ReadTagList on a thread of its own, so that a large list never holds up a frame; the caller
// polls the future and applies the result on its own thread.
std::future<TagList> StartReadingTagList(const std::filesystem::path& path);
