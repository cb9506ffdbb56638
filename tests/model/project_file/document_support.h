#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/project_file/file_node.h"
#include "model/project_file/project_document.h"

// A parsed document that outlives the nodes taken from it, built from JSON text or from what a
// writer produced (through the same text a file would hold).
struct ParsedDocument {
    explicit ParsedDocument(const std::string& text) : document(ParseProjectDocument(text)) {}

    FileNode Root() const { return FileNode(document.root()); }
    FileNode operator[](const char* key) const { return Root()[key]; }

    ParsedProjectDocument document;
};

inline ParsedDocument Written(const nlohmann::ordered_json& written) {
    return ParsedDocument(DumpProjectDocument(written));
}

// A document holding one collection with the given element.
inline nlohmann::ordered_json Collection(const char* key, const nlohmann::ordered_json& element) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document[key] = nlohmann::ordered_json::array({element});
    return document;
}
