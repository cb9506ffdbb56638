/*
 * Moves alarm rules between the project model and a CSV file on disk. Export builds the whole text
 * first and then hands it to the report writer. Import refuses to start while communication runs,
 * then reads, parses, checks and merges on local copies, and only replaces the model's rules after
 * the last check has passed. Both entry points turn standard exceptions into a message in `error`,
 * so the helpers may throw.
 */
#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "editor/alarm_rules_csv.h"
#include "editor/alarm_rules_csv_file.h"
#include "editor/editor_windows_host.h"
#include "history/report_file.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_size.h"

namespace {

bool HasCsvExtensionAnyCase(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which bytes above 0x7F could become.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".csv";
}

// False with the user's message when the file is not one the import reads.
bool ReadImportFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::error_code status_error;
    const std::filesystem::file_status status = std::filesystem::status(path, status_error);
    // A missing file is an ordinary user mistake and gets the message below. Other failures, such
    // as denied access, are thrown and reported by ImportAlarmRulesCsv with the system's reason.
    if (status_error && status_error != std::errc::no_such_file_or_directory)
        throw std::filesystem::filesystem_error("无法读取文件状态", path, status_error);
    if (!HasCsvExtensionAnyCase(path) || !std::filesystem::is_regular_file(status)) {
        error = "请选择存在的 CSV 报警规则文件";
        return false;
    }
    // Checked before reading, so an oversized file is never loaded; exactly 4194304 bytes still
    // pass.
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (size == 0 || size > kMaxAlarmCsvBytes) {
        error = "报警规则 CSV 必须非空且不超过 4 MiB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The size comparison catches a read that stopped early and a file whose length changed after
    // it was measured.
    if (!file.is_open() || text.size() != size) {
        error = "无法读取报警规则 CSV";
        return false;
    }
    return true;
}

}  // namespace

bool hmi::ExportAlarmRulesCsv(const HmiProjectModel& model, const std::filesystem::path& path, std::string& error) {
    error.clear();
    try {
        std::string text;
        // A text over the size limit ends here, before anything is written to the path.
        if (!BuildAlarmRulesCsv(model.alarms, model.tags, text, error)) return false;
        return WriteNewReportFile(path, text, error);
    } catch (const std::exception& failure) {
        error = std::string("导出报警规则失败：") + failure.what();
        return false;
    }
}

bool hmi::ImportAlarmRulesCsv(HmiProjectModel& model, EditorWindowsHost& host, const std::filesystem::path& path,
                              bool overwrite_same_id, int& imported, std::string& error) {
    imported = 0;
    error.clear();
    // The live alarm states belong to the rules being watched; a run keeps its rules.
    if (host.CommunicationRunning()) {
        error = "通信运行中不能导入报警规则；请先停止通信";
        return false;
    }
    try {
        std::string text;
        if (!ReadImportFile(path, text, error)) return false;
        std::vector<std::vector<std::string>> records;
        std::vector<std::size_t> lines;
        if (!ParseAlarmRulesCsv(text, records, lines, error)) return false;
        text.clear();
        std::vector<HmiAlarmRule> rules;
        if (!ReadAlarmRuleRecords(records, lines, model.tags, rules, error)) return false;
        // The merge can fail halfway and leave its list unusable, so it works on a copy and the
        // project's rules stay as they were.
        std::vector<HmiAlarmRule> merged = model.alarms;
        if (!MergeImportedAlarmRules(merged, rules, overwrite_same_id, error)) return false;
        std::uintmax_t before_bytes = 0;
        std::uintmax_t after_bytes = 0;
        // The old rules are counted at their least and the merged ones at their most, so the
        // growth is never underestimated and a borderline import is refused now instead of failing
        // at the next save.
        for (const HmiAlarmRule& rule : model.alarms) before_bytes += RecordFileBytesAtLeast(rule);
        for (const HmiAlarmRule& rule : merged) after_bytes += RecordFileBytesAtMost(rule);
        if (const std::string refusal = ProjectFileGrowthRefusal(model, after_bytes, before_bytes); !refusal.empty()) {
            error = "导入后" + refusal + "，将无法保存，报警规则未导入";
            return false;
        }

        // long long keeps id + 1 from overflowing. With a next id of 50, a highest rule id of 12
        // leaves it at 50 and one of 80 raises it to 81. The loop must run before `merged` is
        // moved away.
        long long above_highest = 1;
        for (const HmiAlarmRule& rule : merged)
            above_highest = std::max(above_highest, static_cast<long long>(rule.id) + 1);
        model.alarms = std::move(merged);
        // Ids of deleted rules stay used: their history rows must never look like a new rule's.
        model.next_alarm_id = static_cast<int>(std::max<long long>(
            model.next_alarm_id, std::min<long long>(above_highest, std::numeric_limits<int>::max())));
        // Done only after the rules are replaced, so that live state from the former list is not
        // carried over to the new one.
        host.ForgetLiveAlarms();
        model.MarkChanged(MaskOf(RecordCollection::AlarmRules));
        ++model.edit_generation;
        // Counts the rules read from the file, overwritten ones included, not the growth of the
        // list.
        imported = static_cast<int>(rules.size());
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Alarm", "alarm_rules_imported=" + std::to_string(imported));
        return true;
    } catch (const std::exception& failure) {
        error = std::string("导入报警规则失败：") + failure.what();
        return false;
    }
}
