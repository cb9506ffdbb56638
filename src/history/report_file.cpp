/*
 * Builds CSV reports in memory and saves them to new files. Fields pass through quoting and
 * formula escaping into rows, and rows are appended to one caller-owned string whose size is
 * checked after each append. The builders report an oversized field or report by throwing, while
 * saving returns false with a message for the user. Default file names and filter names share one
 * table of report kinds. No state is kept between calls.
 */
#include "history/report_file.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "history/history_csv_file.h"
#include "platform/held_folder.h"

namespace hmi {
namespace {

// localtime_r fills a caller's buffer instead of the shared one localtime uses, so threads may
// call this at the same time.
std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

const char* ReportKindName(ReportKind kind) {
    switch (kind) {
    case ReportKind::CheckReport: return "检查报告";
    case ReportKind::BuildPrecheckReport: return "编译预检报告";
    case ReportKind::CommDiagnostics: return "通信诊断";
    case ReportKind::DeviceVerificationReport: return "设备验证报告";
    case ReportKind::PlcAcceptanceChecklist: return "PLC现场验收清单";
    case ReportKind::ActionTrace: return "动作追踪";
    case ReportKind::OperationAudit: return "操作审计";
    case ReportKind::RuntimeHealthSnapshot: return "运行健康快照";
    }
    // Reached only by a value outside the enum; with no default case, a compiler can warn when a
    // new kind lacks a name.
    return "";
}

}  // namespace

std::string FormatLocalTime() {
    const std::tm local = LocalTimeNow();
    char buffer[32] = {};
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// The limit applies to the raw text, so the escaped field can be longer: 65536 quotes become
// 131074 bytes.
std::string CsvField(std::string_view text) {
    if (text.size() > kMaxReportFieldBytes) {
        throw std::runtime_error("报告字段超过64 KiB");
    }
    std::string field;
    // Room for the two quotes and a possible apostrophe; doubled quotes and NUL bytes may still
    // make the string grow.
    field.reserve(text.size() + 3);
    field += '"';
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes of 0x80 and up count as visible where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20) {
            if (c == '=' || c == '+' || c == '-' || c == '@') {
                field += '\'';
            }
            // Only the first byte above 0x20 decides. " =A1" becomes "' =A1" inside the quotes,
            // with the apostrophe before the space, while "a=1" gets none.
            break;
        }
    }
    for (const char c : text) {
        if (c == '\0') {
            field += "\\0";
        } else if (c == '"') {
            field += "\"\"";
        } else {
            field += c;
        }
    }
    field += '"';
    return field;
}

void AppendReportRow(std::string& report, std::span<const std::string_view> fields, const char* over_limit_message) {
    // The row is built apart, so a field that throws leaves the report as it was, without half a
    // row.
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row += ',';
        }
        row += CsvField(fields[i]);
    }
    row += "\r\n";
    report += row;
    if (report.size() > kMaxReportBytes) {
        throw std::runtime_error(over_limit_message);
    }
}

void AppendCheckReportRow(std::string& report, const std::array<std::string_view, 4>& fields) {
    AppendReportRow(report, fields, "报告超过4 MiB，请分项检查");
}

void AppendCommDiagnosticsRow(std::string& report, const std::array<std::string_view, 15>& fields) {
    AppendReportRow(report, fields, "通信诊断报告超过4 MiB，请缩小工程或分批导出");
}

void AppendAcceptanceChecklistRow(std::string& report, const std::array<std::string_view, 8>& fields) {
    AppendReportRow(report, fields, "现场验收清单超过4 MiB");
}

void AppendVerificationReportRow(std::string& report, const std::array<std::string_view, 9>& fields) {
    AppendReportRow(report, fields, "设备验证报告超过4 MiB");
}

bool WriteNewReportFile(const std::filesystem::path& target, const std::string& report, std::string& error) {
    error.clear();
    // A report of exactly 4194304 bytes is still accepted, matching the check in AppendReportRow.
    if (!HasCsvExtension(target) || report.empty() || report.size() > kMaxReportBytes) {
        error = "请选择新的CSV文件；报告不能为空或超过4 MiB";
        return false;
    }
    // The folder is held open, and only one whose path no other user can change: another user
    // cannot turn the report elsewhere, and a half-written report is removed only while it is
    // still the one made here.
    const platform::HeldFolder folder = platform::HeldFolder::OpenChosen(
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    if (!folder.IsOpen() && folder.error() == EPERM) {
        error = "所选文件夹的路径可被其他用户更改，未写入；请选择自己的文件夹";
        return false;
    }
    // Declared after the folder, so it is destroyed first, while the folder is still open.
    platform::MadeFile file;
    // Create runs only on an open folder, so the error code must come from whichever of the two
    // failed.
    if (!folder.IsOpen() || !file.Create(folder, target.filename().string(), 0644)) {
        const int code = folder.IsOpen() ? file.error() : folder.error();
        error =
            code == EEXIST ? "文件已存在，未覆盖；请另取文件名" : "无法创建报告文件，错误码 " + std::to_string(code);
        return false;
    }
    // Keep comes last: a file whose write, sync or close failed must stay unkept so that it is
    // removed.
    if (file.Write(report.data(), report.size()) && file.Sync() && file.Close()) {
        file.Keep();
        return true;
    }
    error = "报告写入未完成，错误码 " + std::to_string(file.error());
    return false;
}

std::string DefaultReportFileName(ReportKind kind, const std::tm& local_time) {
    char stamp[32] = {};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as "202501". The digits and
    // dash take 15 characters for a four-digit year.
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", static_cast<unsigned>(local_time.tm_year + 1900),
                  static_cast<unsigned>(local_time.tm_mon + 1), static_cast<unsigned>(local_time.tm_mday),
                  static_cast<unsigned>(local_time.tm_hour), static_cast<unsigned>(local_time.tm_min),
                  static_cast<unsigned>(local_time.tm_sec));
    return std::string("HMI-") + ReportKindName(kind) + "-" + stamp + ".csv";
}

std::string DefaultReportFileName(ReportKind kind) { return DefaultReportFileName(kind, LocalTimeNow()); }

std::string ReportFilterName(ReportKind kind) { return std::string(ReportKindName(kind)) + "CSV"; }

}  // namespace hmi
