#pragma once

#include <string>
#include <string_view>
#include <vector>

// Line numbers of an XML document as its author's editor shows them, whatever its line ends
// and however many lines it has.

// UTF-16 or UTF-32, by the byte-order mark or by the zero bytes around the first "<".
bool IsWideXmlText(std::string_view content);

// The text with every CR LF and every lone CR made a LF: what an XML reader reads anyway, so the
// document means the same, and its reader counts every line.
std::string WithLineFeedsOnly(std::string_view text);

// The line (from 1) of each start tag's "<", in document order: a tag written over several
// lines is named by the line where it starts. Comments, CDATA sections, processing
// instructions, declarations and end tags are passed over; quoted attribute values may hold ">".
// For 8-bit text with line feeds only.
std::vector<long> StartTagLines(std::string_view xml);

// The start lines of a document's elements, handed out in the order its reader meets them.
class ElementStartLines {
public:
    explicit ElementStartLines(std::string_view xml)
        : lines_(IsWideXmlText(xml) ? std::vector<long>() : StartTagLines(xml)) {}
    // The next element's line; `reader_line` where the text was not scanned (wide text).
    long Next(long reader_line) { return next_ < lines_.size() ? lines_[next_++] : reader_line; }

private:
    std::vector<long> lines_;
    std::size_t next_ = 0;
};
