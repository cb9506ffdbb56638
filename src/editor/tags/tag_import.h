#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/csv_record.h"
#include "editor/tags/named_positions.h"
#include "model/project_io/project_file_limits.h"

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
    std::size_t line = 0;  // the file line the row starts on, 0 when the reader does not say
};

inline constexpr std::size_t kMaxTagFileBytes = 16777216;
inline constexpr std::size_t kMaxXmlTags = 10000;

inline constexpr std::size_t kMaxTagFieldUnits = 4096;
// A CSV row describes one tag as an XML tag element does, which carries at most 32 attributes; a
// line of more fields (a file of commas, say) is refused before it grows.
inline constexpr std::size_t kMaxTagCsvFields = 32;
// Tags of one CSV list: no project holds more, so a longer list is refused while it is read.
inline constexpr std::size_t kMaxCsvTags = kMaxProjectTags;

// The refusal of a field longer than kMaxTagFieldUnits UTF-16 code units, for the file kind
// ("CSV", "XML") at a 1-based line and column.
std::string TagFieldTooLongMessage(std::string_view kind, std::size_t line, std::size_t column);

// Reads one CSV record of a tag list as ReadCsvRecord does, fields up to kMaxTagFieldUnits and at
// most kMaxTagCsvFields of them. False with the user's message (naming the line) for a quote that
// does not close at its field's end, a line of too many fields and a field over the limit
// (naming its column).
bool SplitCsvLine(std::string_view text, std::size_t& at, std::size_t& line, std::vector<std::string>& fields,
                  std::string& error);
// The index of the first header field that, with ASCII letters lowered, equals the English key,
// else the Chinese key; -1 when none does.
int FindCsvColumn(const std::vector<std::string>& header, std::string_view english, std::string_view chinese);
// The tags of a CSV tag list, header first; rows without a name or an address are left out. False
// with the user's message, and no rows, when the text is not UTF-8, a record is refused, a name
// is repeated (both lines named) or the list holds more than kMaxCsvTags tags.
bool ReadTagCsv(std::string_view text, std::vector<HmiImportedTag>& rows, std::string& error);
// Every tag element of an XML tag list, in document order. Throws std::runtime_error with the
// user's message when the document or any tag in it is refused.
void ParseTagXml(std::string_view content, std::vector<HmiImportedTag>& tags);
// Drops a UTF-8 byte-order mark (EF BB BF) from the front.
std::string_view WithoutByteOrderMark(std::string_view content);

// "1", "true", "yes", "rw", "读写", "可写", "是" say writable; "0", "false", "no", "r", "ro",
// "readonly", "只读", "否" read-only (ASCII compared without case); anything else says nothing.
std::optional<bool> ParseWritableWord(std::string_view text);

// What the user is told of the rows that make or update a tag although their data type word was
// not recognised, so that they were read as Int16: how many, and the first one's line and word.
// Empty when there are none (an empty word names no type and is not counted).
std::string UnrecognisedTypeWordsNotice(const std::vector<HmiImportedTag>& rows);

// Whether an address text names a register or bit by number (as opposed to a symbol path).
bool IsNumericTagAddress(std::string_view address);

// What an import of the rows for the device would do to the project: the tags it adds (a row
// without a name or an address, or naming a tag of the device or an earlier row, adds none), and
// the bytes of project file text it takes away, at least (the tags it updates, as they are), and
// adds, at most (the tags it makes or updates, as they will be).
struct TagImportFileChange {
    std::size_t tags_added = 0;
    std::uintmax_t added = 0;
    std::uintmax_t removed = 0;
};

// That change for the rows, ids taken from `next_tag_id`; nothing is changed.
TagImportFileChange ImportFileChange(const std::vector<HmiTag>& tags, int next_tag_id, int device_id,
                                     const std::vector<HmiImportedTag>& rows);

// The value type a row's type word names, the last word's kept: a list gives a few words over
// thousands of rows, and parsing one copies it upper case.
class ValueTypeWords {
public:
    int Of(const std::string& word);

private:
    std::string word_;
    int type_ = -1;
};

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
    ValueTypeWords types_;
    struct TagNameAt {
        const std::vector<HmiTag>* tags;
        std::string_view operator()(std::size_t position) const;
    };
    // Position of the device's first tag of each name.
    NamedPositions<TagNameAt> index_;
};
