#pragma once

#include <filesystem>
#include <string>

#include "model/project_file/project_json.h"

class HmiProjectModel;
struct HmiAccessConfig;

// Reads a project file into `hmi` and `access`, both freshly constructed: the size limit before
// any parsing, the memory limit of the parsed document (tree and records together within nine
// times the file's size, checked before any record is built), the version rule, the blocks and
// record collections in file order with their clamps, checks and repairs. False with the one
// Chinese message for the user; both are then partly filled and must be discarded. Never throws:
// every failure without a message of its own reads "组态文件格式无效或读取失败".
bool ReadProjectFileInto(HmiProjectModel& hmi, HmiAccessConfig& access, const std::filesystem::path& file,
                         std::string& error);

// The document part of the reading, on an already parsed document: version rule, blocks and
// record collections. False with a message of its own; the failures that have none throw
// (std::runtime_error and the allocator's exceptions).
bool ReadProjectDocument(HmiProjectModel& hmi, HmiAccessConfig& access, const ProjectJson& document,
                         std::string& error);
