#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace hmi {

// Every CSV report the workbench exports is built whole in memory: the byte-order mark, then rows
// of quoted fields joined by "," and each ended by CRLF, at most 4 MiB in all.
inline constexpr std::string_view kReportByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::size_t kMaxReportFieldBytes = 65536;
inline constexpr std::size_t kMaxReportBytes = 4194304;

// The current local time as "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime();

// One quoted field: inner quotes doubled, a NUL byte written as \0, and an apostrophe after the
// opening quote when the first visible byte would start a spreadsheet formula (=, +, -, @).
// Throws std::runtime_error "报告字段超过64 KiB" for a text over 65536 bytes.
std::string CsvField(std::string_view text);

// Escapes and appends one row; throws `over_limit_message` once the report is over 4 MiB (the
// row stays appended: the builder abandons the whole report).
void AppendReportRow(std::string& report, std::span<const std::string_view> fields, const char* over_limit_message);

void AppendCheckReportRow(std::string& report, const std::array<std::string_view, 4>& fields);
void AppendCommDiagnosticsRow(std::string& report, const std::array<std::string_view, 15>& fields);
void AppendAcceptanceChecklistRow(std::string& report, const std::array<std::string_view, 8>& fields);
void AppendVerificationReportRow(std::string& report, const std::array<std::string_view, 9>& fields);

// Writes the report to a file that must not exist yet: an existing file is never opened,
// truncated or replaced, and a write that does not complete leaves no file behind. False with a
// user message in `error` otherwise; `error` is cleared on entry.
bool WriteNewReportFile(const std::filesystem::path& target, const std::string& report, std::string& error);

// The kinds of report a user saves under a default name.
enum class ReportKind {
    CheckReport,
    BuildPrecheckReport,
    CommDiagnostics,
    DeviceVerificationReport,
    PlcAcceptanceChecklist,
    ActionTrace,
    OperationAudit,
    RuntimeHealthSnapshot,
};

// "HMI-<kind>-YYYYMMDD-HHMMSS.csv" for the given local time.
std::string DefaultReportFileName(ReportKind kind, const std::tm& local_time);
// The same for the current local time.
std::string DefaultReportFileName(ReportKind kind);
// The save dialog's name for the kind's "*.csv" filter, such as "检查报告CSV".
std::string ReportFilterName(ReportKind kind);

}  // namespace hmi
