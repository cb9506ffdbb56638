/*
 * Turns a byte offset into a 1-based line and column by rescanning the text from its start, so the
 * parser need not count lines as it reads.
 */
#include "model/project_file/document_syntax_error.h"

#include <algorithm>

DocumentSyntaxError::DocumentSyntaxError(const char* what, std::string_view text, std::size_t offset)
    : std::runtime_error(what) {
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;  // continuation bytes belong to the character before them
        }
    }
}
