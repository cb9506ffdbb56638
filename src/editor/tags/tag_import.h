#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct HmiTag;

// One tag as a tag list file gives it. `writable` is set only when the file says whether the
// tag may be written.
struct HmiImportedTag {
    std::string name;
    std::string address;
    std::string data_type;
    std::string group;
    std::string comment;
    std::optional<bool> writable;
};

inline constexpr std::size_t kMaxTagFileBytes = 16777216;
inline constexpr std::size_t kMaxXmlTags = 10000;

// The fields of one CSV record: commas outside double quotes separate, a quote opens or closes
// a quoted part and a doubled quote inside one stands for one quote. No trimming.
std::vector<std::string> SplitCsvLine(std::string_view line);
// The index of the first header field that, with ASCII letters lowered, equals the English key,
// else the Chinese key; -1 when none does.
int FindCsvColumn(const std::vector<std::string>& header, std::string_view english, std::string_view chinese);
// The records of a CSV text after its byte-order mark: a record ends at a line feed outside
// quotes, and a carriage return before that line feed is not part of it. A quoted part runs over
// a line end only as a whole field: opened by the field's first byte and closed right before a
// comma or the record's end. Any other quote still open at a line end, or one open at the end
// of the text, refuses the text: false, with the message naming the line where it opened.
bool CsvRecords(std::string_view text, std::vector<std::string_view>& records, std::string& error);
// The 1-based line that holds the first byte which is not strict UTF-8; 0 for UTF-8 text.
std::size_t FirstNonUtf8Line(std::string_view text);
// The tags of a CSV tag list, header first; rows without a name or an address are left out. False
// with the user's message, and no rows, when the text is not UTF-8 or a quote does not close.
bool ReadTagCsv(std::string_view text, std::vector<HmiImportedTag>& rows, std::string& error);
// Every tag element of an XML tag list, in document order. Throws std::runtime_error with the
// user's message when the document or any tag in it is refused.
void ParseTagXml(std::string_view content, std::vector<HmiImportedTag>& tags);
// Drops a UTF-8 byte-order mark (EF BB BF) from the front.
std::string_view WithoutByteOrderMark(std::string_view content);

// "1", "true", "yes", "rw", "读写", "可写", "是" say writable; "0", "false", "no", "r", "ro",
// "readonly", "只读", "否" read-only (ASCII compared without case); anything else says nothing.
std::optional<bool> ParseWritableWord(std::string_view text);

// Whether an address text names a register or bit by number (as opposed to a symbol path).
bool IsNumericTagAddress(std::string_view address);

// How many tags an import of the rows for the device would add: a row without a name or an
// address, or naming a tag of the device or an earlier row, adds none.
std::size_t CountAddedTags(const std::vector<HmiTag>& tags, int device_id, const std::vector<HmiImportedTag>& rows);

// Adds the row as a new tag of the device or updates the device's tag of that name. An update
// replaces only what the file carries: address or symbol, type, group and comment, and the
// write permission when the file gives it; the hand-made settings stay. A new tag is writable
// only when the file says so. `next_tag_id` is used up by every row, added or updated.
class TagImportTarget {
public:
    TagImportTarget(std::vector<HmiTag>& tags, int& next_tag_id, int device_id);
    void Reserve(std::size_t rows);
    // False for a row without a name or an address, which changes nothing.
    bool Upsert(HmiImportedTag row);

private:
    std::vector<HmiTag>& tags_;
    int& next_tag_id_;
    int device_id_;
    // Position of the device's first tag of each name.
    std::unordered_map<std::string, std::size_t> index_;
};
