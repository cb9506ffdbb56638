#pragma once

#include <filesystem>
#include <string>

namespace hmi {

// The local time now as "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime();

// The field in double quotes for a CSV report: quotes doubled, NUL written as "\0", and a
// leading =, +, - or @ defused with an apostrophe so that no spreadsheet runs it as a formula.
// Throws std::runtime_error "报告字段超过64 KiB" for a field over 65536 bytes.
std::string CsvField(const std::string& text);

// Creates a new .csv file with the content; never replaces an existing file and leaves no
// partial file behind. False with the operator's text in `error`.
bool WriteNewReportFile(const std::filesystem::path& path, const std::string& content, std::string& error);

}  // namespace hmi
