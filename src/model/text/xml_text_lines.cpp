/*
 * Prepares XML text so that elements can be reported by source line. IsWideXmlText tells apart
 * text that a byte scan cannot handle, WithLineFeedsOnly unifies line ends, and StartTagLines
 * walks the text once and records where start tags begin. It is a light scanner, not a parser: it
 * does not check that the markup is well formed.
 */
#include "model/text/xml_text_lines.h"

#include <algorithm>

bool IsWideXmlText(std::string_view content) {
    // The entries with zero bytes give their length, since a plain literal would end at its first
    // zero.
    static constexpr std::string_view kWideStarts[] = {"\xFF\xFE", "\xFE\xFF", std::string_view("\0\0", 2),
                                                       std::string_view("<\0", 2), std::string_view("\0<", 2)};
    for (const std::string_view start : kWideStarts)
        if (content.starts_with(start)) return true;
    return false;
}

std::string WithLineFeedsOnly(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // The LF of a CR LF pair is skipped, as the CR already gave one: "a\r\n\rb" becomes
        // "a\n\nb".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::vector<long> StartTagLines(std::string_view xml) {
    std::vector<long> lines;
    long line = 1;
    std::size_t at = 0;
    // Moves only forward and counts the line feeds it passes, so a line feed is counted once and
    // `line` always belongs to `at`.
    const auto move_to = [&](std::size_t end) {
        end = std::min(end, xml.size());
        line += static_cast<long>(std::count(xml.begin() + static_cast<std::ptrdiff_t>(at),
                                             xml.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        at = end;
    };
    const auto move_past = [&](std::string_view close, std::size_t from) {
        const std::size_t end = xml.find(close, from);
        // A construct that is never closed swallows the rest of the text, which ends the scan.
        move_to(end == std::string_view::npos ? xml.size() : end + close.size());
    };
    while (at < xml.size()) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string_view::npos) break;
        move_to(open);
        const std::string_view rest = xml.substr(open);
        if (rest.starts_with("<!--")) {
            // The search starts after the opening mark, so the dashes of "<!--" cannot serve as
            // part of the closing one.
            move_past("-->", open + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            move_past("]]>", open + 9);
        } else if (rest.starts_with("<?")) {
            move_past("?>", open + 2);
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            move_past(">", open + 2);
        } else {
            lines.push_back(line);
            std::size_t end = open + 1;
            // In <a b="x>y"> the first ">" lies inside quotes and does not end the tag; only the
            // same quote character closes a value.
            for (char quote = 0; end < xml.size(); ++end) {
                const char c = xml[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            move_to(end + 1);
        }
    }
    return lines;
}
