#include "editor/csv_record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "model/text/strict_utf8.h"

namespace {

// Where an unquoted field from `at` ends: a byte at a time, as the set of three a search for any of
// them takes asks the library once per byte of the list.
std::size_t FieldEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') ++at;
    return at;
}

}  // namespace

bool ReadCsvRecord(std::string_view text, std::size_t& at, std::size_t& line, std::vector<std::string>& fields,
                   const CsvRecordLimits& limits, CsvRecordRefusal& refusal) {
    fields.assign(1, std::string());
    const auto refuse = [&](CsvRecordFault fault, std::size_t fault_line) {
        refusal = {fault, fault_line, fields.size()};
        return false;
    };
    while (true) {
        std::string& field = fields.back();
        const std::size_t field_line = line;
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (true) {
                const std::size_t quote = text.find('"', at);
                if (quote == std::string_view::npos) return refuse(CsvRecordFault::kUnclosedQuote, field_line);
                const std::string_view part = text.substr(at, quote - at);
                line += CountCsvLineEnds(part);
                field.append(part);
                at = quote + 1;
                if (at >= text.size() || text[at] != '"') break;
                field += '"';
                ++at;
            }
            if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r')
                return refuse(CsvRecordFault::kUnclosedQuote, field_line);
        } else {
            const std::size_t stop = FieldEnd(text, at);
            field.append(text.substr(at, stop - at));
            at = stop;
        }
        if (field.size() > limits.field_units && Utf16Units(field) > limits.field_units)
            return refuse(CsvRecordFault::kFieldTooLong, field_line);
        if (at >= text.size()) return true;
        if (text[at] == ',') {
            if (fields.size() >= limits.fields) return refuse(CsvRecordFault::kTooManyFields, line);
            ++at;
            fields.emplace_back();
            continue;
        }
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        ++line;
        return true;
    }
}

std::size_t CountCsvLineEnds(std::string_view text) {
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++ends;
    }
    return ends;
}

std::size_t Utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Every code point has one lead byte; those of four bytes need a surrogate pair.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::size_t FirstNonUtf8Line(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = bytes + text.size();
    for (const unsigned char* at = bytes; at < end; ++at) {
        // Eight ASCII bytes at a time: lists are mostly ASCII.
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if ((word & 0x8080808080808080u) != 0) break;
            at += 8;
        }
        if (at == end) break;
        if (*at < 0x80) continue;
        const std::size_t length = StrictUtf8SequenceLength(at, end);
        if (length == 0) return 1 + CountCsvLineEnds(text.substr(0, static_cast<std::size_t>(at - bytes)));
        at += length - 1;
    }
    return 0;
}

namespace {

// The wide encoding a byte-order mark names, or nothing.
std::string_view WideEncodingByMark(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMarks = {{
        {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
        {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
        {"\xFF\xFE", "UTF-16LE"},
        {"\xFE\xFF", "UTF-16BE"},
    }};
    for (const auto& [mark, name] : kMarks)
        if (text.starts_with(mark)) return name;
    return {};
}

// UTF-16 without a mark: ASCII text then has a zero byte beside every character, after it in
// little-endian order and before it in big-endian order.
std::string_view WideEncodingByZeros(std::string_view text) {
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') ++(i % 2 == 0 ? even : odd);
    // Text that is a quarter zeros is no 8-bit text, which has none at all.
    if (4 * (even + odd) < text.size()) return {};
    return odd >= even ? "UTF-16LE" : "UTF-16BE";
}

// Whether every byte reads as GBK (GB18030 with its four-byte forms): ASCII, or a lead byte
// 0x81..0xFE followed by 0x40..0xFE other than 0x7F, or by a digit, a lead byte and a digit.
bool ReadsAsGbk(std::string_view text) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto lead = [](unsigned b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned b) { return b >= 0x30 && b <= 0x39; };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned first = byte(i);
        if (first < 0x80) {
            ++i;
        } else if (!lead(first)) {
            return false;
        } else if (byte(i + 1) >= 0x40 && byte(i + 1) <= 0xFE && byte(i + 1) != 0x7F) {
            i += 2;
        } else if (digit(byte(i + 1)) && lead(byte(i + 2)) && digit(byte(i + 3))) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CsvEncodingProblem(std::string_view text) {
    std::string_view wide = WideEncodingByMark(text);
    if (wide.empty() && text.find('\0') != std::string_view::npos) wide = WideEncodingByZeros(text);
    if (!wide.empty()) return "CSV 为 " + std::string(wide) + " 编码";
    const std::size_t line = FirstNonUtf8Line(text);
    if (line == 0) return {};
    return "CSV 第 " + std::to_string(line) + (ReadsAsGbk(text) ? " 行为 GBK 编码" : " 行不是 UTF-8 编码");
}

std::string CsvNulProblem(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return {};
    return "CSV 第 " + std::to_string(1 + CountCsvLineEnds(text.substr(0, nul))) +
           " 行含 NUL 字节（0x00），请删去后再导入";
}
