/*
 * Turns alarm rules into CSV text and CSV text back into rules, then merges read rules into an
 * existing list. Reading runs in stages: ParseAlarmRulesCsv splits the text into records with
 * their file lines, ReadAlarmRuleRecords checks the header and turns each record into a rule
 * through AlarmTagAddressIndex, and MergeImportedAlarmRules joins the result to the project's
 * rules. The first problem ends a stage with false and a message. Writer and reader share one
 * column order and one apostrophe rule for formula-like texts, so a change on one side needs its
 * match on the other.
 */
#include "editor/alarm_rules_csv.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "editor/csv_record.h"
#include "history/report_file.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/text/strict_utf8.h"

namespace {

// The position of a name here is the field's position in a record. The Column values index the
// same order, and BuildAlarmRulesCsv writes its fields in it by hand, so all three must change
// together.
constexpr std::array<std::string_view, 16> kColumns = {"id",
                                                       "enabled",
                                                       "group",
                                                       "severity",
                                                       "tag_id",
                                                       "tag_address",
                                                       "bit_alarm",
                                                       "bit_index",
                                                       "trigger_value",
                                                       "compare_operator",
                                                       "compare_source",
                                                       "compare_constant",
                                                       "compare_tag_id",
                                                       "compare_tag_address",
                                                       "content",
                                                       "content_color"};
// A header without the last column, content_color, is accepted too. New columns can only go at the
// end, since HeaderMatches compares a shorter header with the first names of kColumns.
constexpr std::size_t kOlderColumnCount = 15;
constexpr std::size_t kMaxConstantChars = 96;
constexpr std::string_view kFormulaStarts = "=+-@";

enum Column : std::size_t {
    kId,
    kEnabled,
    kGroup,
    kSeverity,
    kTagId,
    kTagAddress,
    kBitAlarm,
    kBitIndex,
    kTriggerValue,
    kCompareOperator,
    kCompareSource,
    kCompareConstant,
    kCompareTagId,
    kCompareTagAddress,
    kContent,
    kContentColor,
};

std::string RowText(std::size_t line) { return "第 " + std::to_string(line) + " 行"; }

// A text whose first byte above the space would start a spreadsheet formula.
bool StartsLikeFormula(std::string_view text) {
    for (const char c : text) {
        // Spaces and control bytes in front are skipped, so "  =A1" counts as a formula while
        // "a=1" does not. The cast keeps UTF-8 bytes above 0x7F from turning negative and being
        // skipped as well.
        if (static_cast<unsigned char>(c) > 0x20) return kFormulaStarts.find(c) != std::string_view::npos;
    }
    return false;
}

// A run of apostrophes before a formula-like text: the reader takes one apostrophe off such a
// text, so the writer puts one more in front of it.
bool LooksGuarded(std::string_view text) {
    std::size_t apostrophes = 0;
    while (apostrophes < text.size() && text[apostrophes] == '\'') ++apostrophes;
    // "'=A1" and "''=A1" look guarded, but "'abc" and a bare "=A1" do not, so an ordinary leading
    // apostrophe is left alone on both sides.
    return apostrophes > 0 && StartsLikeFormula(text.substr(apostrophes));
}

// The text "'=A1" goes out as "''=A1", and UnguardCsvText takes one apostrophe off to give "'=A1"
// again. Without the extra one the import would lose the user's own apostrophe.
std::string TextField(const std::string& text) { return hmi::CsvField(LooksGuarded(text) ? "'" + text : text); }

// Without a precision argument to_chars gives the shortest digits that read back as the same
// double. That takes at most 24 characters, so the buffer is large enough and the result code
// needs no check.
std::string ConstantText(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool ParseConstant(const std::string& field, double& value) {
    if (field.empty() || field.size() > kMaxConstantChars) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(field.c_str(), &end);
    // The whole field must be consumed, so "12abc" fails. strtod also takes "inf" and "nan" and
    // turns "1e999" into infinity; the finite check refuses all three.
    return end == field.c_str() + field.size() && end != field.c_str() && std::isfinite(value);
}

// The caller must have checked the column count first, because a header wider than kColumns would
// index past its end.
bool HeaderMatches(const std::vector<std::string>& header) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != kColumns[i]) return false;
    }
    return true;
}

// Returns the two flags as integers because the rule holds them as bools. The record must have at
// least 15 fields; with exactly 15 the colour test is skipped and rule.content_color keeps its
// initial value.
bool ReadNumbers(const std::vector<std::string>& record, HmiAlarmRule& rule, int& enabled, int& bit_alarm) {
    return ParseCsvInt(record[kId], rule.id) && ParseCsvInt(record[kEnabled], enabled) &&
           ParseCsvInt(record[kSeverity], rule.severity) && ParseCsvInt(record[kTagId], rule.tag_id) &&
           ParseCsvInt(record[kBitAlarm], bit_alarm) && ParseCsvInt(record[kBitIndex], rule.bit_index) &&
           ParseCsvInt(record[kTriggerValue], rule.trigger_value) &&
           ParseCsvInt(record[kCompareOperator], rule.compare_operator) &&
           ParseCsvInt(record[kCompareSource], rule.compare_source) &&
           ParseConstant(record[kCompareConstant], rule.compare_constant) &&
           ParseCsvInt(record[kCompareTagId], rule.compare_tag_id) &&
           (record.size() <= kContentColor || ParseCsvColor(record[kContentColor], rule.content_color));
}

bool WithinRanges(const HmiAlarmRule& rule) {
    // The cast folds both bounds into one comparison: -1 becomes 4294967295 and fails every limit
    // used here.
    const auto at_most = [](int value, unsigned limit) { return static_cast<unsigned>(value) <= limit; };
    return rule.id > 0 && rule.id <= HmiProjectModel::kMaxId && at_most(rule.severity, 3) &&
           at_most(rule.bit_index, 31) && at_most(rule.trigger_value, 1) && at_most(rule.compare_operator, 3) &&
           at_most(rule.compare_source, 1) && CheckCsvText(rule.group, 96) && CheckCsvText(rule.content, 1024);
}

}  // namespace

bool ParseAlarmRulesCsv(std::string_view text, std::vector<std::vector<std::string>>& records,
                        std::vector<std::size_t>& lines, std::string& error) {
    records.clear();
    lines.clear();
    // The mark goes before the empty test, so a file holding nothing but the mark is reported as
    // having no content.
    if (text.starts_with(hmi::kReportByteOrderMark)) text.remove_prefix(hmi::kReportByteOrderMark.size());
    if (text.empty()) {
        error = "CSV 没有内容";
        return false;
    }
    // A spreadsheet program may save the file in its own encoding: the user needs to know which.
    if (const std::string problem = CsvEncodingProblem(text); !problem.empty()) {
        error = problem + "，请另存为 UTF-8 后再导入，报警规则未导入";
        return false;
    }
    if (const std::string problem = CsvNulProblem(text); !problem.empty()) {
        error = problem + "，报警规则未导入";
        return false;
    }
    // No record of the file is wider than the header.
    const CsvRecordLimits limits{.fields = kColumns.size()};
    std::size_t at = 0;
    std::size_t line = 1;
    std::vector<std::string> record;
    while (at < text.size()) {
        CsvRecordRefusal refusal;
        // Taken before the read, which can move `line` on, so that messages name the line where
        // the record starts.
        const std::size_t first_line = line;
        if (!ReadCsvRecord(text, at, line, record, limits, refusal)) {
            if (refusal.fault == CsvRecordFault::kTooManyFields)
                error = records.empty() ? "报警规则 CSV 表头列数不正确" : RowText(first_line) + "列数不正确";
            else
                error = "CSV 第 " + std::to_string(refusal.line) + " 行的引号没有在字段末尾闭合，报警规则未导入";
            // Records read before the bad one are dropped as well, so a caller never sees part of
            // a file.
            records.clear();
            lines.clear();
            return false;
        }
        // A blank line comes back as one empty field. Skipped lines still count in `line`, which
        // is why `lines` is kept beside `records` instead of deriving the line from the index.
        if (record.size() == 1 && record.front().empty()) continue;
        records.push_back(std::move(record));
        lines.push_back(first_line);
        // The extra one is the header: 10001 records pass and the 10002nd is refused at once,
        // without reading the rest.
        if (records.size() > kMaxAlarmCsvRules + 1) {
            error = "CSV 规则超过 10000 条上限";
            records.clear();
            lines.clear();
            return false;
        }
    }
    // Reached when the text held only blank lines. Success therefore means at least a header
    // record, which ReadAlarmRuleRecords relies on.
    if (records.empty()) {
        error = "CSV 没有内容";
        return false;
    }
    return true;
}

bool ParseCsvInt(std::string_view field, int& value) {
    // An empty field and a lone "-" both have no digits and stop at the next test.
    const std::size_t digits_start = field.starts_with('-') ? 1 : 0;
    if (field.size() == digits_start) return false;
    for (std::size_t i = digits_start; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
    }
    // The characters are already known to be good, so this can only fail on range: 2147483647
    // passes, 2147483648 does not.
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

bool ParseCsvColor(std::string_view field, std::uint32_t& value) {
    // Ten digits reach at most 9999999999, which the 64-bit sum holds without overflow. The later
    // range test then accepts 4294967295 and refuses 4294967296.
    if (field.empty() || field.size() > 10) return false;
    std::uint64_t number = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool CheckCsvText(std::string_view text, std::size_t limit) {
    if (text.size() > limit) return false;
    for (const char c : text) {
        // The limit above counts bytes, not characters: 96 bytes hold 32 Chinese characters of
        // three bytes each. Line breaks are refused here, even when the CSV quoting allowed them
        // inside a field.
        if (static_cast<unsigned char>(c) < 32 && c != '\t') return false;
    }
    // The project file holds only UTF-8: a rule with other bytes would make every save fail.
    return DecodeStrictUtf8(text);
}

std::string UnguardCsvText(std::string_view field) {
    if (LooksGuarded(field)) field.remove_prefix(1);
    return std::string(field);
}

namespace hmi {

bool BuildAlarmRulesCsv(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags, std::string& text,
                        std::string& error) {
    // The map points at the addresses inside `tags` instead of copying them. For a repeated tag id
    // emplace keeps the first tag's address.
    std::unordered_map<int, const std::string*> addresses;
    for (const HmiTag& tag : tags) addresses.emplace(tag.id, &tag.address);
    // A rule whose tag is gone gets an empty address, and its id column is still written.
    const auto address_of = [&](int id) {
        const auto found = addresses.find(id);
        return found == addresses.end() ? std::string() : *found->second;
    };
    text.assign(kReportByteOrderMark);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (i > 0) text += ',';
        text += kColumns[i];
    }
    text += "\r\n";
    for (const HmiAlarmRule& rule : rules) {
        // Adds the comma after each number; the last column, the colour, is appended directly so
        // that no empty seventeenth field appears.
        const auto number = [&](long long value) {
            text += std::to_string(value);
            text += ',';
        };
        number(rule.id);
        number(rule.enabled ? 1 : 0);
        text += TextField(rule.group) + ',';
        number(rule.severity);
        number(rule.tag_id);
        text += TextField(address_of(rule.tag_id)) + ',';
        number(rule.bit_alarm ? 1 : 0);
        number(rule.bit_index);
        number(rule.trigger_value);
        number(rule.compare_operator);
        number(rule.compare_source);
        text += ConstantText(rule.compare_constant) + ',';
        number(rule.compare_tag_id);
        text += TextField(address_of(rule.compare_tag_id)) + ',';
        text += TextField(rule.content) + ',';
        text += std::to_string(rule.content_color);
        text += "\r\n";
        // Tested after each rule, so a large export stops soon after passing the limit. `text`
        // then holds a partial file that must not be written out.
        if (text.size() > kMaxAlarmCsvBytes) {
            error = "报警规则导出超过 4 MiB，请缩小工程或分组导出";
            return false;
        }
    }
    return true;
}

AlarmTagAddressIndex::AlarmTagAddressIndex(const std::vector<HmiTag>& tags) {
    for (const HmiTag& tag : tags) {
        ids_.emplace(tag.id, true);
        if (tag.address.empty()) continue;
        const auto [entry, inserted] = by_address_.emplace(tag.address, tag.id);
        // A third tag with the same address finds the entry already marked and leaves it so. Rules
        // can still reach these tags by id when the address column is empty.
        if (!inserted) entry->second = kAmbiguous;
    }
}

bool AlarmTagAddressIndex::Resolve(const std::string& address, int tag_id, std::size_t line, int& resolved,
                                   std::string& error) const {
    // A given address decides alone, with no fallback to the id: tag ids can differ between
    // projects, so an id of 7 beside an address held by tag 12 resolves to 12. An unknown address
    // is refused even when the id exists.
    if (!address.empty()) {
        const auto found = by_address_.find(address);
        if (found == by_address_.end()) {
            error = RowText(line) + "找不到变量地址：" + address;
            return false;
        }
        if (found->second == kAmbiguous) {
            error = RowText(line) + "地址在工程中不唯一：" + address;
            return false;
        }
        resolved = found->second;
        return true;
    }
    if (tag_id > 0 && ids_.contains(tag_id)) {
        resolved = tag_id;
        return true;
    }
    error = RowText(line) + "没有有效变量地址";
    return false;
}

bool ReadAlarmRuleRecords(const std::vector<std::vector<std::string>>& records, const std::vector<std::size_t>& lines,
                          const std::vector<HmiTag>& tags, std::vector<HmiAlarmRule>& rules, std::string& error) {
    rules.clear();
    // Needs a non-empty `records`, with `lines` of the same length, as ParseAlarmRulesCsv leaves
    // them on success. A header alone gives an empty rule list and true.
    const std::vector<std::string>& header = records.front();
    if (header.size() != kOlderColumnCount && header.size() != kColumns.size()) {
        error = "报警规则 CSV 表头列数不正确";
        return false;
    }
    if (!HeaderMatches(header)) {
        error = "报警规则 CSV 表头不匹配；请先从本软件导出模板";
        return false;
    }
    const AlarmTagAddressIndex index(tags);
    // The line each id was first met on.
    std::unordered_map<int, std::size_t> id_lines;
    rules.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& record = records[r];
        const std::size_t n = lines[r];
        // Each record must be as wide as this file's own header, so 15 and 16 columns cannot be
        // mixed. This also makes the fixed field indexes below valid.
        if (record.size() != header.size()) {
            error = RowText(n) + "列数不正确";
            return false;
        }
        HmiAlarmRule rule;
        int enabled = 0;
        int bit_alarm = 0;
        if (!ReadNumbers(record, rule, enabled, bit_alarm)) {
            error = RowText(n) + "存在无效数字";
            return false;
        }
        // Any non-zero number counts as true, so 2 is read like 1.
        rule.enabled = enabled != 0;
        rule.bit_alarm = bit_alarm != 0;
        rule.group = UnguardCsvText(record[kGroup]);
        // Set before the range check, so an empty group is filled in, not refused.
        if (rule.group.empty()) rule.group = "默认";
        rule.content = UnguardCsvText(record[kContent]);
        if (!WithinRanges(rule)) {
            error = RowText(n) + "报警编号、分组、等级或条件无效/重复";
            return false;
        }
        // emplace leaves an existing entry in place, so `first` gives the line of the earlier rule
        // for the message.
        if (const auto [first, added] = id_lines.emplace(rule.id, n); !added) {
            error = RowText(n) + "报警编号 #" + std::to_string(rule.id) + " 与第 " + std::to_string(first->second) +
                    " 行重复";
            return false;
        }
        // The id is passed by value and also receives the result, so the number from the file is
        // replaced by the project's tag id.
        if (!index.Resolve(UnguardCsvText(record[kTagAddress]), rule.tag_id, n, rule.tag_id, error)) return false;
        if (rule.compare_source == 1) {
            if (!index.Resolve(UnguardCsvText(record[kCompareTagAddress]), rule.compare_tag_id, n, rule.compare_tag_id,
                               error))
                return false;
        } else {
            // A comparison with a constant uses no tag, so an id left in that column is dropped
            // without being looked up.
            rule.compare_tag_id = 0;
        }
        rules.push_back(std::move(rule));
    }
    return true;
}

bool MergeImportedAlarmRules(std::vector<HmiAlarmRule>& rules, const std::vector<HmiAlarmRule>& imported,
                             bool overwrite_same_id, std::string& error) {
    // Holds indexes, not pointers, because push_back below may move the rules in memory.
    std::unordered_map<int, std::size_t> positions;
    for (std::size_t i = 0; i < rules.size(); ++i) positions.emplace(rules[i].id, i);
    for (const HmiAlarmRule& rule : imported) {
        const auto existing = positions.find(rule.id);
        if (existing == positions.end()) {
            // Recorded as well, so a later imported rule with the same id is treated as existing.
            positions.emplace(rule.id, rules.size());
            rules.push_back(rule);
            continue;
        }
        if (!overwrite_same_id) {
            error = "存在同编号报警 #" + std::to_string(rule.id) + "；勾选“同编号覆盖”后再导入";
            return false;
        }
        HmiAlarmRule& target = rules[existing->second];
        HmiAlarmRule replacement = rule;
        // Both values are run history and not part of the CSV; without these lines an overwrite
        // would reset them.
        replacement.count = target.count;
        replacement.last_time = target.last_time;
        target = std::move(replacement);
    }
    // Checked on the merged size, since overwritten rules add nothing: 100 rules plus 10 imported,
    // 4 of them overwriting, make 106.
    if (rules.size() > kMaxProjectAlarms) {
        error = "导入后报警规则超过 10000 条上限；请先删除部分规则";
        return false;
    }
    return true;
}

}  // namespace hmi
