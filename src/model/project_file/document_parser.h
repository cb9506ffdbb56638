#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/project_file/document_arena.h"
#include "model/project_file/document_value.h"

// Containers of a project document nest a few levels deep; the cap keeps a corrupt or hostile file
// from exhausting the stack of anything that walks the document.
inline constexpr int kMaxDocumentDepth = 64;

struct ParsedDocumentText {
    DocumentValue* root;
    // The arena section of each member of a root object, in order: a member's values are released
    // with its section.
    std::vector<std::size_t> member_sections;
};

// Parses JSON text into values placed in `arena`. Strings without escapes stay in `text`, which
// must outlive the values. Throws DocumentSyntaxError, with its line and column, at the first
// fault in text order: a syntax
// error, text that is not UTF-8, a value kind project files never hold (true, false, null), a
// number beyond double range, containers nested deeper than kMaxDocumentDepth; the arena throws
// DocumentTooLarge when the values pass its limit. A UTF-8 byte-order mark before the text is
// skipped; of keys repeated in one object the last is read.
ParsedDocumentText ParseDocumentText(std::string_view text, DocumentArena& arena);

// A string value holding a copy of `text` placed in `arena`.
DocumentValue CopiedString(std::string_view text, DocumentArena& arena);
