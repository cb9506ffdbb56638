/*
 * Helpers for CSV reports: a local time stamp, one escaped field, and the writing of a finished
 * report. CsvField throws on an oversized field, while WriteNewReportFile returns false with a
 * text for the operator.
 */
#include "checks/report_file.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "platform/new_file.h"

namespace hmi {
namespace {

constexpr std::size_t kMaxCsvField = 65536;
constexpr std::size_t kMaxReport = 4194304;

bool HasCsvExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The cast is needed because tolower is undefined for negative char values. "REPORT.CSV"
    // passes as well.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".csv";
}

}  // namespace

std::string FormatLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string CsvField(const std::string& text) {
    // The limit applies to the raw text; escaping may make the field longer.
    if (text.size() > kMaxCsvField) throw std::runtime_error("报告字段超过64 KiB");
    std::string field = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Blanks, control characters and DEL are skipped, and the first other byte alone decides.
        // The apostrophe goes in front of what was skipped, so " =1+1" becomes "' =1+1"; a plain
        // "-5" gets one too.
        if (byte > ' ' && byte != 127) {
            if (c == '=' || c == '+' || c == '-' || c == '@') field.push_back('\'');
            break;
        }
    }
    for (char c : text) {
        if (c == '"') {
            field += "\"\"";
        } else if (c == '\0') {
            field += "\\0";
        } else {
            field.push_back(c);
        }
    }
    field.push_back('"');
    return field;
}

bool WriteNewReportFile(const std::filesystem::path& path, const std::string& content, std::string& error) {
    if (!HasCsvExtension(path) || content.empty() || content.size() > kMaxReport) {
        error = "请选择新的CSV文件；报告不能为空或超过4 MiB";
        return false;
    }
    platform::NewFile file;
    if (!file.Create(path)) {
        error = file.error() == EEXIST ? "文件已存在，未覆盖；请另取文件名"
                                        : "无法创建报告文件，错误码 " + std::to_string(file.error());
        return false;
    }
    // Each step runs only if the one before succeeded, and a failing Sync or Close counts as an
    // unfinished report.
    if (!file.Write(content.data(), content.size()) || !file.Sync() || !file.Close()) {
        const int code = file.error();
        // A failed removal must neither throw nor replace the write error, which was read
        // beforehand.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        error = "报告写入未完成，错误码 " + std::to_string(code);
        return false;
    }
    error.clear();
    return true;
}

}  // namespace hmi
