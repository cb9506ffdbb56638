#include "editor/csv_record.h"

#include <algorithm>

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
            const std::size_t stop = std::min(text.find_first_of(",\r\n", at), text.size());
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
