/*
 * Reads the colors, language, string table, macros and alarm rules of a project document into
 * records. The collection readers fill a local record for each element, check it where a rule
 * applies and only then append it to the caller's vector. A refusal goes through Fail, and the
 * code after it counts on not being reached. Records appended before a refusal stay in the vector.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "model/project_file/block_readers.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"
#include "model/project_io/project_file_limits.h"

using project_reading::Fail;
using project_reading::ForEachRecord;
using project_reading::RaiseCounter;

namespace {

// The 6 standard and 14 palette colors add up to this count, so a project without favorites of its
// own gets each table exactly once.
constexpr std::size_t kFavoriteColorCount = 20;
constexpr std::array<std::uint32_t, 6> kStandardColors = {0xffffffffu, 0xff000000u, 0xff1683d8u,
                                                          0xff27ae60u, 0xffe6a23cu, 0xffe74c3cu};
constexpr std::array<std::uint32_t, 14> kPaletteColors = {
    0xff8e44adu, 0xff3498dbu, 0xff1abc9cu, 0xff2c3e50u, 0xff7f8c8du, 0xffbdc3c7u, 0xfff1c40fu,
    0xffe67e22u, 0xffd35400u, 0xffc0392bu, 0xff16a085u, 0xff2980b9u, 0xff34495eu, 0xffffffffu};

// Both text limits are in bytes of UTF-8: a key of 96 bytes holds 32 Chinese characters at three
// bytes each.
constexpr std::size_t kMaxTextKey = 96;
constexpr std::size_t kMaxText = 4096;

// Refuses a record whose id or name an earlier record of the collection already has; hash sets
// keep the checks linear for large collections.
class RepeatCheck {
public:
    // Only the pointer is kept, so the message must outlive the check; string literals do.
    explicit RepeatCheck(const char* message) : message_(message) {}

    void Add(int id, const std::string& name) {
        if (!ids_.insert(id).second || !names_.insert(name).second) Fail(message_);
    }

private:
    const char* message_;
    std::unordered_set<int> ids_;
    std::unordered_set<std::string> names_;
};

}  // namespace

std::vector<std::uint32_t> ReadFavoriteColors(const FileNode& node) {
    if (!node.empty() && !node.IsSeq()) Fail("favorite_colors is not a sequence");
    std::vector<std::uint32_t> colors;
    for (std::size_t i = 0; i < node.size(); ++i) colors.push_back(node.at(i).ToColor());
    // An absent node and an empty sequence both end here. The list may still be shorter or longer
    // than the fixed count until NormalizeFavoriteColors has run.
    if (colors.empty()) colors.assign(kStandardColors.begin(), kStandardColors.end());
    return colors;
}

// Brings the list to exactly 20 colors and keeps the leading ones in place. With 3 colors the loop
// adds 17: the 14 palette colors, then the first 3 of them again through the modulo. With 25 the
// loop does not run and the resize drops the last 5.
void NormalizeFavoriteColors(std::vector<std::uint32_t>& colors) {
    for (std::size_t k = 0; colors.size() < kFavoriteColorCount; ++k) {
        colors.push_back(kPaletteColors[k % kPaletteColors.size()]);
    }
    colors.resize(kFavoriteColorCount);
}

void ReadRuntimeLanguage(const FileNode& node, int& language) {
    ReadIfPresent(node, language);
    // Clamping also covers the value the caller passed in, so the result is 0 or 1 even when the
    // node is absent; a stored 7 becomes 1 and -3 becomes 0.
    language = std::clamp(language, 0, 1);
}

// Refuses entries that repeat an earlier entry's id or key. Sorted copies in place of hash sets:
// a string table may hold millions of entries, and the sets took twice the entries' own memory.
void CheckNoRepeatedEntries(const std::vector<HmiLocalizedText>& entries) {
    std::vector<int> ids;
    ids.reserve(entries.size());
    // The views point into the strings of `entries`, so sorting moves only pointers and lengths;
    // the entries must not change while the views are in use.
    std::vector<std::string_view> keys;
    keys.reserve(entries.size());
    for (const HmiLocalizedText& e : entries) {
        ids.push_back(e.id);
        keys.push_back(e.key);
    }
    std::sort(ids.begin(), ids.end());
    // Sorting puts equal ids side by side, so comparing neighbors finds every repeat: 4, 9, 4
    // becomes 4, 4, 9.
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) Fail("string-table entry repeated");
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
        Fail("string-table entry repeated");
    }
}

void ReadLocalizedTexts(const FileNode& node, std::vector<HmiLocalizedText>& entries) {
    entries.reserve(entries.size() + node.size());
    ForEachRecord(node, [&](const FileNode& n) {
        HmiLocalizedText e;
        ReadAlways(n["id"], e.id);
        ReadAlways(n["key"], e.key);
        ReadAlways(n["chinese"], e.chinese);
        ReadAlways(n["english"], e.english);
        // Either translation may be empty, but an id below 1 or an empty key is refused.
        if (e.id < 1 || e.key.empty() || e.key.size() > kMaxTextKey || e.chinese.size() > kMaxText ||
            e.english.size() > kMaxText) {
            Fail("string-table entry invalid");
        }
        entries.push_back(std::move(e));
        return true;
    });
    // Runs once after the loop and over the whole vector, so a new entry that repeats one the
    // caller already had is refused too.
    CheckNoRepeatedEntries(entries);
}

void ReadRestrictedMacros(const FileNode& node, std::vector<HmiMacro>& macros, int& next_macro_id) {
    // Knows only the macros of this node; those already in `macros` are not compared.
    RepeatCheck repeats("restricted macro repeated");
    ForEachRecord(node, [&](const FileNode& n) {
        HmiMacro m;
        ReadAlways(n["id"], m.id);
        ReadAlways(n["name"], m.name);
        ReadIfPresent(n["required_role"], m.required_role);
        ReadIfPresent(n["enabled"], m.enabled);
        ForEachRecord(n["steps"], [&](const FileNode& s) {
            HmiMacroStep step;
            ReadAlways(s["action"], step.action);
            ReadAlways(s["tag_id"], step.tag_id);
            ReadAlways(s["value"], step.value);
            ReadAlways(s["alarm_id"], step.alarm_id);
            ReadIfPresent(s["required_role"], step.required_role);
            // Steps are appended as read; only their number is checked, once all of them are in.
            m.steps.push_back(step);
            return true;
        });
        // The highest id accepted is one below the largest 32-bit int, so id + 1 still fits.
        if (m.id < 1 || m.id > 2147483646 || m.name.empty() || m.name.size() > kMaxMacroName || m.required_role < 1 ||
            m.required_role > 3 || m.steps.empty() || m.steps.size() > kMaxMacroSteps) {
            Fail("restricted macro invalid");
        }
        repeats.Add(m.id, m.name);
        // Must come before the move below, and after the checks, so a refused id never raises the
        // counter.
        RaiseCounter(next_macro_id, m.id);
        macros.push_back(std::move(m));
        return true;
    });
}

// Copies the rules without checking ranges, repeated ids or whether the tags exist, so a caller
// cannot take these for granted. The optional keys leave the defaults of HmiAlarmRule in place
// when absent.
void ReadAlarmRules(const FileNode& node, std::vector<HmiAlarmRule>& rules) {
    project_reading::ReserveMore(rules, node.size());
    ForEachRecord(node, [&](const FileNode& n) {
        HmiAlarmRule a;
        ReadAlways(n["id"], a.id);
        ReadIfPresent(n["enabled"], a.enabled);
        ReadIfPresent(n["group"], a.group);
        ReadIfPresent(n["severity"], a.severity);
        ReadAlways(n["tag_id"], a.tag_id);
        ReadAlways(n["bit_alarm"], a.bit_alarm);
        ReadAlways(n["bit_index"], a.bit_index);
        ReadAlways(n["trigger_value"], a.trigger_value);
        ReadIfPresent(n["compare_operator"], a.compare_operator);
        ReadIfPresent(n["compare_source"], a.compare_source);
        ReadIfPresent(n["compare_constant"], a.compare_constant);
        ReadIfPresent(n["compare_tag_id"], a.compare_tag_id);
        ReadAlways(n["content"], a.content);
        ReadIfPresent(n["content_color"], a.content_color);
        ReadAlways(n["count"], a.count);
        ReadAlways(n["last_time"], a.last_time);
        ReadAlarmEventBinding(n, "on_raised", a.on_raised);
        ReadAlarmEventBinding(n, "on_recovered", a.on_recovered);
        rules.push_back(std::move(a));
        return true;
    });
}
