#include "model/project_file/parsed_project_document.h"

#include <algorithm>
#include <utility>

#include "model/project_file/document_parser.h"

ParsedProjectDocument::ParsedProjectDocument(std::unique_ptr<const std::string> text, std::size_t limit)
    : text_(std::move(text)), arena_(std::make_unique<DocumentArena>(limit)) {}

ParsedProjectDocument ParseProjectDocument(std::string&& text) {
    const std::size_t limit = std::max(kMinDocumentMemoryBytes, text.size() * kMaxDocumentBytesPerTextByte);
    // Held on the heap, so the views into it survive the document's moves.
    ParsedProjectDocument document(std::make_unique<const std::string>(std::move(text)), limit);
    ParsedDocumentText parsed = ParseDocumentText(*document.text_, *document.arena_);
    document.root_ = parsed.root;
    document.member_sections_ = std::move(parsed.member_sections);
    return document;
}

ParsedProjectDocument ParseProjectDocument(const std::string& text) { return ParseProjectDocument(std::string(text)); }

void ParsedProjectDocument::ReleaseMember(std::string_view key) {
    if (root_ == nullptr || root_->kind != DocumentValue::Kind::kObject) return;
    // The parser placed the tree in memory of its own; only the document's constness is cast away.
    auto* run = const_cast<DocumentValue*>(root_->elements);
    const DocumentValue* keys = run[0].elements;
    for (std::size_t i = 0; i < root_->size; ++i) {
        const DocumentValue& name = keys[i];
        if (name.kind != DocumentValue::Kind::kString || !HoldsText(name, key)) {
            continue;
        }
        DocumentValue& value = run[i + 1];
        // A scalar's section holds at most its decoded text, which the value still points to.
        if (value.kind != DocumentValue::Kind::kObject && value.kind != DocumentValue::Kind::kArray) {
            return;
        }
        value.size = 0;
        value.elements = nullptr;
        if (i < member_sections_.size()) arena_->ReleaseSection(member_sections_[i]);
        return;
    }
}
