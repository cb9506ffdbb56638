/*
 * Turns the text of a CSV tag list into rows, and rows into tags of one device. ReadTagCsv checks
 * the encoding, maps the header to columns, then reads record by record into rows that are unique
 * by name. The rows can first be measured by ImportFileChange, which changes nothing, and then
 * applied one at a time by TagImportTarget::Upsert. Both build tags with FillNewTag and
 * ImportedTag and use up ids in the same way, so the measure holds only while these two paths stay
 * in step.
 */
#include "editor/tags/tag_import.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/project_io/project_file_size.h"
#include "model/records/enumerations.h"
#include "model/records/tag_reading_reset.h"
#include "model/records/tag_record.h"
#include "model/records/value_type_names.h"
#include "platform/large_pages.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An empty text is no number, so a bare prefix such as "D" or "HD" does not pass as a numeric
// address.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// `lowered` must already be in lower case, as only `text` is folded. Bytes outside A-Z pass
// unchanged, so UTF-8 words compare byte for byte.
bool SameLowered(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (LowerAscii(text[i]) != lowered[i]) return false;
    return true;
}

// No more records than line ends, plus the last line's.
std::size_t RecordsAtMost(std::string_view text) {
    // A line end inside a quoted field is counted too, so this can exceed the number of records;
    // it serves only to size storage.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The name of a row, held by its index.
struct RowNameAt {
    // Points to the vector and not to its elements, so names are still found after the vector
    // grows and moves them.
    const std::vector<HmiImportedTag>* rows;
    std::string_view operator()(std::size_t row) const { return (*rows)[row].name; }
};

// Moves the field out, so a column can be taken only once per record. A column missing from the
// header (-1) or from a short record gives an empty text.
std::string Field(std::vector<std::string>& fields, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= fields.size()) return {};
    return std::move(fields[static_cast<std::size_t>(column)]);
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    return content;
}

// The first match wins when a header repeats a key. The English key must be passed in lower case.
int FindCsvColumn(const std::vector<std::string>& header, std::string_view english, std::string_view chinese) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (SameLowered(header[i], english) || header[i] == chinese) return static_cast<int>(i);
    return -1;
}

std::string TagFieldTooLongMessage(std::string_view kind, std::size_t line, std::size_t column) {
    return std::string(kind) + " 第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列的字段超过" +
           std::to_string(kMaxTagFieldUnits) + "字符，标签未导入";
}

bool SplitCsvLine(std::string_view text, std::size_t& at, std::size_t& line, std::vector<std::string>& fields,
                  std::string& error) {
    CsvRecordRefusal refusal;
    const CsvRecordLimits limits{.field_units = kMaxTagFieldUnits, .fields = kMaxTagCsvFields};
    // `at` and `line` are the caller's position, passed on by reference, so successive calls walk
    // through the text.
    if (ReadCsvRecord(text, at, line, fields, limits, refusal)) return true;
    switch (refusal.fault) {
    case CsvRecordFault::kFieldTooLong: error = TagFieldTooLongMessage("CSV", refusal.line, refusal.column); break;
    case CsvRecordFault::kTooManyFields:
        error = "CSV 第 " + std::to_string(refusal.line) + " 行超过 " + std::to_string(kMaxTagCsvFields) +
                " 列，标签未导入";
        break;
    case CsvRecordFault::kUnclosedQuote:
        error = "CSV 第 " + std::to_string(refusal.line) + " 行的引号没有在字段末尾闭合，标签未导入";
        break;
    }
    return false;
}

bool ReadTagCsv(std::string_view text, std::vector<HmiImportedTag>& rows, std::string& error) {
    rows.clear();
    // The project file holds UTF-8 only: any other text would make every later save fail.
    if (const std::string problem = CsvEncodingProblem(text); !problem.empty()) {
        error = problem + "，请另存为 UTF-8 后再导入，标签未导入";
        return false;
    }
    if (const std::string problem = CsvNulProblem(text); !problem.empty()) {
        error = problem + "，标签未导入";
        return false;
    }
    // An empty text succeeds with no rows; saying that nothing was found is left to the caller.
    if (text.empty()) return true;
    std::size_t at = 0;
    std::size_t line = 1;
    std::vector<std::string> header;
    if (!SplitCsvLine(text, at, line, header, error)) return false;
    // A list without a name or address column is not refused here: the index is -1, Field gives
    // empty texts and every row is skipped below.
    const int name = FindCsvColumn(header, "name", "名称");
    const int address = FindCsvColumn(header, "address", "地址");
    const int type = FindCsvColumn(header, "data type", "数据类型");
    const int group = FindCsvColumn(header, "group", "分组");
    const int comment = FindCsvColumn(header, "comment", "注释");
    const int writable = FindCsvColumn(header, "writable", "允许写入");
    // A list exported from several scopes repeats names, and which of the rows the user meant is
    // not for the import to guess: the rows are indexed by name, each with the line it was met on.
    const std::size_t most_rows = std::min<std::size_t>(RecordsAtMost(text.substr(at)), kMaxCsvTags);
    rows.reserve(most_rows);
    // The names are looked up through `rows` by index, so a row must be in the vector before its
    // index is inserted.
    NamedPositions<RowNameAt> named_rows(most_rows, RowNameAt{&rows});
    std::vector<std::string> fields;
    // Takes the message by value: it may be `error` itself or built from `rows`, and it is
    // complete before the rows are cleared.
    const auto refuse = [&](std::string message) {
        error = std::move(message);
        rows.clear();
        return false;
    };
    while (at < text.size()) {
        // Taken before the read, which advances `line`; a quoted field can span lines, and
        // messages name the line the row starts on.
        const std::size_t row_line = line;
        if (!SplitCsvLine(text, at, line, fields, error)) return refuse(error);
        HmiImportedTag row;
        // Three outcomes are kept apart: yes, no and not said. A missing column, a short record
        // and an unknown word all count as not said, which leaves an existing tag's permission
        // alone.
        row.writable = writable >= 0 && static_cast<std::size_t>(writable) < fields.size()
                           ? ParseWritableWord(fields[static_cast<std::size_t>(writable)])
                           : std::nullopt;
        row.name = Field(fields, name);
        row.address = Field(fields, address);
        row.data_type = Field(fields, type);
        row.group = Field(fields, group);
        row.comment = Field(fields, comment);
        row.line = row_line;
        if (row.name.empty() || row.address.empty()) continue;
        rows.push_back(std::move(row));
        // Insert returns the position that already holds the name, or the new one. With rows A, B,
        // A the third call passes 2 and gets 0 back, so the lines of rows 0 and 2 are reported.
        const std::size_t first = named_rows.Insert(rows.size() - 1);
        if (first != rows.size() - 1)
            return refuse("CSV 第 " + std::to_string(rows[first].line) + " 行与第 " + std::to_string(row_line) +
                          " 行的标签名称重复: " + rows.back().name + "，标签未导入");
        if (rows.size() > kMaxCsvTags)
            return refuse("CSV 标签超过工程上限 " + std::to_string(kMaxCsvTags) + " 个，标签未导入");
    }
    return true;
}

std::string UnrecognisedTypeWordsNotice(const std::vector<HmiImportedTag>& rows) {
    std::size_t count = 0;
    const HmiImportedTag* first = nullptr;
    const std::string* last_word = nullptr;
    bool last_recognised = false;
    for (const HmiImportedTag& row : rows) {
        // Rows that Upsert would skip are not counted, so the number matches what is really
        // imported.
        if (row.name.empty() || row.address.empty() || row.data_type.empty()) continue;
        // Rows repeat a few words: each run of one is looked up once.
        if (last_word == nullptr || row.data_type != *last_word) {
            last_word = &row.data_type;
            last_recognised = IsRecognisedValueTypeName(row.data_type);
        }
        // For the words A, B, B with only B unknown, there are two lookups and the count is 2.
        if (last_recognised) continue;
        if (first == nullptr) first = &row;
        ++count;
    }
    if (first == nullptr) return {};
    // The tag's name stands in for the position when the reader gave no line.
    const std::string where = first->line > 0 ? "第 " + std::to_string(first->line) + " 行" : "标签 " + first->name;
    return std::to_string(count) + " 行的数据类型未识别，已按 Int16 导入，请核对（首个：" + where + "“" +
           first->data_type + "”）";
}

// An empty text matches no word and so gives no value, which is not the same as false.
std::optional<bool> ParseWritableWord(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kYes = {"1", "true", "yes", "rw", "读写", "可写", "是"};
    static constexpr std::array<std::string_view, 8> kNo = {"0", "false", "no", "r", "ro", "readonly", "只读", "否"};
    for (std::string_view word : kYes)
        if (SameLowered(text, word)) return true;
    for (std::string_view word : kNo)
        if (SameLowered(text, word)) return false;
    return std::nullopt;
}

// "40001", "4x100", "HD20" and "m5" are numeric. "5X1" fails on its first digit, and "DB1" and
// "D10.2" fail because something other than digits follows the letter; these are treated as symbol
// paths.
bool IsNumericTagAddress(std::string_view address) {
    if (AllDigits(address)) return true;
    if (address.size() >= 2 && address[0] >= '0' && address[0] <= '4' && UpperAscii(address[1]) == 'X')
        return AllDigits(address.substr(2));
    if (address.size() >= 2 && UpperAscii(address[0]) == 'H' && UpperAscii(address[1]) == 'D')
        return AllDigits(address.substr(2));
    // Must come before address[0] is read below, which an empty view does not allow.
    if (address.empty()) return false;
    const char area = UpperAscii(address[0]);
    const bool known = area == 'D' || area == 'M' || area == 'X' || area == 'Y' || area == 'S';
    return known && AllDigits(address.substr(1));
}

int ValueTypeWords::Of(const std::string& word) {
    // The negative start value forces the first parse; without it an empty first word would equal
    // the empty `word_` and return -1.
    if (type_ < 0 || word != word_) {
        word_ = word;
        type_ = ParseValueTypeName(word);
    }
    return type_;
}

// Only this device's tags are indexed, so a tag of the same name on another device is neither
// found nor updated. The target keeps references to the list and the id counter, which must
// outlive it.
TagImportTarget::TagImportTarget(std::vector<HmiTag>& tags, int& next_tag_id, int device_id)
    : tags_(tags), next_tag_id_(next_tag_id), device_id_(device_id), index_(0, TagNameAt{&tags}) {
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].device_id == device_id_) index_.Insert(i);
}

std::string_view TagImportTarget::TagNameAt::operator()(std::size_t position) const { return (*tags)[position].name; }

void TagImportTarget::Reserve(std::size_t rows) {
    // The memory must be reserved first: the call below covers just the unused tail of the new
    // capacity, before any tag is written there.
    tags_.reserve(tags_.size() + rows);
    // Tens of megabytes written once, as the tags are made.
    hmi::platform::PreferLargePages(tags_.data() + tags_.size(), (tags_.capacity() - tags_.size()) * sizeof(HmiTag));
    index_.Reserve(rows);
}

namespace {

// A new tag of the device with the id, from the row, taken (an rvalue) or copied. A tag filled
// before takes every field a new tag's row sets, so one tag serves to measure many.
template <typename Row>
void FillNewTag(HmiTag& tag, Row&& row, int id, int device_id, int value_type) {
    // Decided before the address is moved out of the row. It picks which of `address` and
    // `symbol_path` is filled; the other is cleared, since a reused tag may still hold the
    // previous row's text.
    const bool numeric = IsNumericTagAddress(row.address);
    tag.id = id;
    tag.name = std::forward<Row>(row).name;
    tag.group = std::forward<Row>(row).group;
    tag.comment = std::forward<Row>(row).comment;
    tag.device_id = device_id;
    tag.source = kHmiSourceDevice;
    tag.imported = true;
    // A file that says nothing about writing gives a read-only tag.
    tag.writable = row.writable.value_or(false);
    tag.value_type = value_type;
    (numeric ? tag.address : tag.symbol_path) = std::forward<Row>(row).address;
    (numeric ? tag.symbol_path : tag.address).clear();
    tag.symbolic = !numeric;
    ForgetTagReading(tag);
}

// The tag a row of the import device makes: `existing` (the device's tag of that name, or none)
// updated with what the file carries, or a new tag with the id.
HmiTag ImportedTag(const HmiTag* existing, HmiImportedTag row, int id, int device_id, int value_type) {
    // For an existing tag the `id` argument is not used: the copy keeps its own id and every
    // setting not assigned below.
    const bool numeric = IsNumericTagAddress(row.address);
    if (existing == nullptr) {
        HmiTag tag;
        FillNewTag(tag, std::move(row), id, device_id, value_type);
        return tag;
    }
    HmiTag tag = *existing;
    const std::string address = numeric ? row.address : std::string();
    const std::string symbol = numeric ? std::string() : row.address;
    // Compared before the fields are overwritten; afterwards old and new would be equal and a
    // stale reading would be kept. A changed group or comment alone keeps the reading.
    const bool new_route = tag.address != address || tag.symbol_path != symbol || tag.symbolic != !numeric ||
                           tag.value_type != value_type || tag.source != kHmiSourceDevice;
    tag.source = kHmiSourceDevice;
    // A reading of the old route says nothing about the new one.
    if (new_route) ForgetTagReading(tag);
    tag.imported = true;
    tag.address = address;
    tag.symbol_path = symbol;
    tag.symbolic = !numeric;
    tag.value_type = value_type;
    tag.group = std::move(row.group);
    tag.comment = std::move(row.comment);
    if (row.writable) tag.writable = *row.writable;
    return tag;
}

}  // namespace

// Say the device has Pump, and the rows are Pump, Valve, Valve with next id 10. They are measured
// with ids 10, 11 and 12; `added` sums three records, `removed` counts the old Pump once and
// `tags_added` is 1.
TagImportFileChange ImportFileChange(const std::vector<HmiTag>& tags, int next_tag_id, int device_id,
                                     const std::vector<HmiImportedTag>& rows) {
    NamedPositions index(0, [&tags](std::size_t at) { return std::string_view(tags[at].name); });
    for (std::size_t at = 0; at < tags.size(); ++at)
        if (tags[at].device_id == device_id) index.Insert(at);
    // Each row is bounded as the tag it makes on its own, one made by a repeated name too, which
    // only counts more: the tag it ends as differs at most in an id no longer than its own. A
    // name adds a tag or takes the project's tag away once, however often it comes.
    NamedPositions seen(rows.size(), RowNameAt{&rows});
    TagImportFileChange change;
    HmiTag new_tag;
    ValueTypeWords types;
    int id = next_tag_id;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const HmiImportedTag& row = rows[at];
        if (row.name.empty() || row.address.empty()) continue;
        // Skipped rows take no id and updates do, just as in Upsert; the length of an id is part
        // of the measured size.
        const int row_id = id++;
        const std::size_t found = index.Find(row.name);
        const HmiTag* existing = found != decltype(index)::kNone ? &tags[found] : nullptr;
        if (existing == nullptr) {
            FillNewTag(new_tag, row, row_id, device_id, types.Of(row.data_type));
            change.added += RecordFileBytesAtMost(new_tag);
        } else {
            change.added +=
                RecordFileBytesAtMost(ImportedTag(existing, row, row_id, device_id, types.Of(row.data_type)));
        }
        // The first row of a name settles whether a tag is added or replaced; later ones have only
        // added to the upper bound.
        if (seen.Insert(at) != at) continue;
        if (existing != nullptr)
            change.removed += RecordFileBytesAtLeast(*existing);
        else
            ++change.tags_added;
    }
    return change;
}

bool TagImportTarget::Upsert(HmiImportedTag row) {
    if (row.name.empty() || row.address.empty()) return false;
    // Taken before the lookup, so an update uses up an id as well, although the tag keeps its old
    // one.
    const int id = next_tag_id_++;
    const std::size_t found = index_.Find(row.name);
    if (found == decltype(index_)::kNone) {
        const int value_type = types_.Of(row.data_type);
        FillNewTag(tags_.emplace_back(), std::move(row), id, device_id_, value_type);
        // Inserted after the tag is filled, because the index reads the name from the list. A
        // later row of the same name then updates this tag.
        index_.Insert(tags_.size() - 1);
        return true;
    }
    HmiTag& tag = tags_[found];
    // Read before the call below: arguments are evaluated in no fixed order, and the by-value
    // parameter there empties the row.
    const int value_type = types_.Of(row.data_type);
    tag = ImportedTag(&tag, std::move(row), id, device_id_, value_type);
    return true;
}
