#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/records/alarm_rule.h"
#include "model/records/tag_record.h"

// The alarm rules exchange file: a UTF-8 CSV with a byte-order mark, one record per rule, written
// by the export and read back whole-or-nothing by the import.

inline constexpr std::size_t kMaxAlarmCsvRules = 10000;
inline constexpr std::size_t kMaxAlarmCsvBytes = 4194304;

// Splits the text into records of fields, with the file line each record starts on in `lines`;
// blank lines are skipped, at most the header and 10000 rules. False with the user's message
// otherwise, naming the encoding of a text that is not UTF-8. Every message names file lines.
bool ParseAlarmRulesCsv(std::string_view text, std::vector<std::vector<std::string>>& records,
                        std::vector<std::size_t>& lines, std::string& error);

// A whole 32-bit integer: an optional minus sign and one or more digits, nothing else.
bool ParseCsvInt(std::string_view field, int& value);

// The packed colour column: one to ten decimal digits within 32 bits, nothing else.
bool ParseCsvColor(std::string_view field, std::uint32_t& value);

// True when the text fits `limit` bytes, is strict UTF-8 and has no control byte other than TAB.
bool CheckCsvText(std::string_view text, std::size_t limit);

// The text of a field the export guarded against spreadsheet formulas, with the guard removed.
std::string UnguardCsvText(std::string_view field);

namespace hmi {

// The export's whole file text for the rules, tag addresses looked up in `tags`. False with the
// user's message when the text would pass 4 MiB or a field is too long.
bool BuildAlarmRulesCsv(const std::vector<HmiAlarmRule>& rules, const std::vector<HmiTag>& tags, std::string& text,
                        std::string& error);

// Tag addresses of the project: each non-empty address with its tag id, or marked ambiguous when
// two or more tags hold it.
class AlarmTagAddressIndex {
public:
    explicit AlarmTagAddressIndex(const std::vector<HmiTag>& tags);

    // The tag a record refers to: by address when one is given, else by id. False with the
    // message naming the record's file line in `error`.
    bool Resolve(const std::string& address, int tag_id, std::size_t line, int& resolved, std::string& error) const;

private:
    static constexpr int kAmbiguous = -1;
    std::unordered_map<std::string, int> by_address_;
    std::unordered_map<int, bool> ids_;
};

// Reads every rule record of a parsed file (the header included at index 0), starting on the
// file lines `lines`. False with the first problem's message; `rules` is complete only on success.
bool ReadAlarmRuleRecords(const std::vector<std::vector<std::string>>& records, const std::vector<std::size_t>& lines,
                          const std::vector<HmiTag>& tags, std::vector<HmiAlarmRule>& rules, std::string& error);

// Merges imported rules into `rules` in file order: new ids are appended, an existing id is
// refused unless `overwrite_same_id`, and then takes every imported field but its count and last
// time. False with the message and `rules` unusable otherwise.
bool MergeImportedAlarmRules(std::vector<HmiAlarmRule>& rules, const std::vector<HmiAlarmRule>& imported,
                             bool overwrite_same_id, std::string& error);

}  // namespace hmi
