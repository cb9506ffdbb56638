#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file/document_arena.h"
#include "model/project_file/document_value.h"
#include "model/project_file/file_node.h"

// The memory an open may take once the text is parsed, the tree and the records read from it
// together: this many times the text's size, or kMinDocumentMemoryBytes for small files.
inline constexpr std::size_t kMaxDocumentBytesPerTextByte = 4;
inline constexpr std::size_t kMinDocumentMemoryBytes = std::size_t{32} << 20;

// A parsed project document. It keeps its text, which its strings without escapes point into;
// its tree lives in an arena of its own and is released whole with the document.
class ParsedProjectDocument {
 public:
  ParsedProjectDocument(ParsedProjectDocument&&) noexcept = default;
  ParsedProjectDocument& operator=(ParsedProjectDocument&&) noexcept = default;

  // The tree; a document that was moved from has none.
  FileNode root() const { return root_ != nullptr ? FileNode(*root_) : FileNode(); }
  // Memory the tree holds, and the most the tree and the records read from it may take.
  std::size_t bytes() const { return arena_ ? arena_->bytes_held() : 0; }
  std::size_t memory_limit() const { return arena_ ? arena_->limit() : 0; }

  // Frees the values of the root's member `key`, which reads as empty from then on.
  void ReleaseMember(std::string_view key);

 private:
  friend ParsedProjectDocument ParseProjectDocument(std::string&& text);
  friend ParsedProjectDocument ConvertProjectDocument(const nlohmann::ordered_json& document);
  ParsedProjectDocument(std::unique_ptr<const std::string> text, std::size_t limit);

  std::unique_ptr<const std::string> text_;
  std::unique_ptr<DocumentArena> arena_;
  DocumentValue* root_ = nullptr;
  std::vector<std::size_t> member_sections_;
};

// Parses the text of a project file. Throws on a syntax error, on values the format does not
// know (true, false, null and numbers out of double range), and with DocumentTooLarge when the
// tree alone would pass the memory limit: a file of millions of empty objects is refused before
// it takes gigabytes. The document keeps the text it is given, or a copy.
ParsedProjectDocument ParseProjectDocument(std::string&& text);
ParsedProjectDocument ParseProjectDocument(const std::string& text);

// A record list already held as values, read back without its text: the same tree, and the
// same refusals, as parsing its dump would give. Its memory is not limited.
ParsedProjectDocument ConvertProjectDocument(const nlohmann::ordered_json& document);

// The text of a project document: each top-level key on a line of its own, each element of a
// top-level sequence compact on a line of its own, every string written verbatim as a JSON
// string. Throws when a text is not valid UTF-8.
std::string DumpProjectDocument(const nlohmann::ordered_json& document);

// The text of a project document in consecutive pieces of about a megabyte: a save writes them to
// the file one after another, so the text is never held as one string that has to grow.
struct ProjectTextPieces {
  std::vector<std::string> pieces;

  std::size_t size() const;
  std::string Joined() const;
};

// Writes the text of DumpProjectDocument one top-level key at a time, so that a long sequence can
// be written element by element instead of from a whole tree.
class ProjectTextWriter {
 public:
  ProjectTextWriter() : text_("{") {}

  void Value(const std::string& key, const nlohmann::ordered_json& value);
  // A sequence of `count` elements, each produced by `element(index)` when it is written.
  template <typename Element>
  void List(const std::string& key, std::size_t count, Element element) {
    BeginList(key);
    for (std::size_t i = 0; i < count; ++i) ListElement(element(i));
    EndList();
  }
  // The same sequence written element by element, for a caller that produces them itself.
  void BeginList(const std::string& key);
  void ListElement(const nlohmann::ordered_json& element);
  void EndList();
  // Bytes written so far.
  std::size_t size() const { return finished_bytes_ + text_.size(); }
  // The whole text; the writer is empty afterwards.
  std::string Finish();
  ProjectTextPieces FinishPieces();

 private:
  void Key(const std::string& key);
  void AppendCompact(const nlohmann::ordered_json& value);

  // Starts a new piece once the current one is this long.
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  void EndPieceWhenFull();

  std::vector<std::string> finished_;
  std::size_t finished_bytes_ = 0;
  std::string text_;
  bool first_key_ = true;
  std::size_t list_elements_ = 0;
};
