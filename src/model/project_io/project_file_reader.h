#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "model/project_file/file_node.h"

class HmiProjectModel;
struct HmiAccessConfig;

// Reads a project file into `hmi` and `access`, both freshly constructed: the size limit before
// any parsing, the memory limit of the parsed document (tree and records together within
// kMaxDocumentBytesPerTextByte times the file's size, checked before any record is built), the
// version rule, the blocks and record collections in file order with their clamps, checks and
// repairs; each record collection's part of the tree is released once it is read. False with the one
// Chinese message for the user; both are then partly filled and must be discarded. Never throws:
// every failure without a message of its own reads "组态文件格式无效或读取失败" followed by the
// reader's reason (UnreadableProjectMessage).
bool ReadProjectFileInto(HmiProjectModel& hmi, HmiAccessConfig& access, const std::filesystem::path& file,
                         std::string& error);

// Where the document reading takes its values from: a parsed file, or the records a save is
// about to write, which need not all be held as values at once.
class ProjectDocumentSource {
public:
    virtual ~ProjectDocumentSource() = default;
    // A top-level value other than a record collection (devices, tags, pages, widgets, alarms).
    virtual FileNode Value(std::string_view key) const = 0;
    // The records of a collection: 0 when absent or not a sequence.
    virtual std::size_t Count(std::string_view key) const = 0;
    // Hands the collection to `read` as one or more consecutive sequences (an absent collection
    // once, as an empty node) until `read` returns false; a record failure names its place in the
    // whole collection. False when `read` stopped.
    virtual bool ReadCollection(std::string_view key, const std::function<bool(const FileNode&)>& read) const = 0;
};

// The document part of the reading: version rule, blocks and record collections. False with a
// message of its own; the failures that have none throw (std::runtime_error and the allocator's
// exceptions).
bool ReadProjectDocument(HmiProjectModel& hmi, HmiAccessConfig& access, const ProjectDocumentSource& document,
                         std::string& error);
// The same on an already parsed document.
bool ReadProjectDocument(HmiProjectModel& hmi, HmiAccessConfig& access, const FileNode& root, std::string& error);
