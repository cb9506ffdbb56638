#pragma once

#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/project_file/document_arena.h"
#include "model/project_file/project_json.h"

// A parsed project document. Its tree lives in an arena of its own and is released whole with
// the document, never value by value.
class ParsedProjectDocument {
 public:
  ParsedProjectDocument(ParsedProjectDocument&& other) noexcept
      : arena_(std::move(other.arena_)), root_(std::exchange(other.root_, nullptr)) {}
  ParsedProjectDocument& operator=(ParsedProjectDocument&& other) noexcept {
    arena_ = std::move(other.arena_);
    root_ = std::exchange(other.root_, nullptr);
    return *this;
  }

  // The tree; a document that was moved from has none.
  const ProjectJson& root() const { return *root_; }

 private:
  friend ParsedProjectDocument ParseProjectDocument(const std::string& text);
  ParsedProjectDocument();

  std::unique_ptr<DocumentArena> arena_;
  ProjectJson* root_ = nullptr;
};

// Parses the text of a project file. Throws on a syntax error and on values the format does not
// know: true, false, null and numbers out of double range.
ParsedProjectDocument ParseProjectDocument(const std::string& text);

// The text of a project document: each top-level key on a line of its own, each element of a
// top-level sequence compact on a line of its own, every string written verbatim as a JSON
// string. Throws when a text is not valid UTF-8.
std::string DumpProjectDocument(const nlohmann::ordered_json& document);
