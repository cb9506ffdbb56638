#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// A fault of the document's text, with the place reading stopped: a 1-based line and a 1-based
// column counted in characters, as an editor shows them.
class DocumentSyntaxError : public std::runtime_error {
public:
    DocumentSyntaxError(const char* what, std::string_view text, std::size_t offset);

    std::size_t line = 1;
    std::size_t column = 1;
};
