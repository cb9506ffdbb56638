#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    ParsedProjectDocument(ParsedProjectDocument&& other) noexcept
        : text_(std::move(other.text_)),
          arena_(std::move(other.arena_)),
          root_(std::exchange(other.root_, nullptr)),
          member_sections_(std::move(other.member_sections_)) {}
    ParsedProjectDocument& operator=(ParsedProjectDocument&& other) noexcept {
        text_ = std::move(other.text_);
        arena_ = std::move(other.arena_);
        root_ = std::exchange(other.root_, nullptr);
        member_sections_ = std::move(other.member_sections_);
        return *this;
    }

    // The tree; a document that was moved from has none.
    FileNode root() const { return root_ != nullptr ? FileNode(*root_) : FileNode(); }
    // Memory the tree holds, and the most the tree and the records read from it may take.
    std::size_t bytes() const { return arena_ ? arena_->bytes_held() : 0; }
    std::size_t memory_limit() const { return arena_ ? arena_->limit() : 0; }

    // Frees the values of the root's member `key`, which reads as empty from then on.
    void ReleaseMember(std::string_view key);

private:
    friend ParsedProjectDocument ParseProjectDocument(std::string&& text);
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
