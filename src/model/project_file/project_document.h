#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Parses the text of a project file. Throws on a syntax error and on values the format does not
// know: true, false, null and numbers out of double range.
nlohmann::json ParseProjectDocument(const std::string& text);

// The text of a project document: each top-level key on a line of its own, each element of a
// top-level sequence compact on a line of its own, every string written verbatim as a JSON
// string. Throws when a text is not valid UTF-8.
std::string DumpProjectDocument(const nlohmann::ordered_json& document);
