#include "editor/tags/tag_import.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "model/records/value_type_names.h"
#include "model/text/strict_utf8.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

bool SameLowered(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (LowerAscii(text[i]) != lowered[i]) return false;
    return true;
}

std::string Field(std::vector<std::string>& fields, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= fields.size()) return {};
    return std::move(fields[static_cast<std::size_t>(column)]);
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    return content;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size()) {
        // The plain run up to the next byte that matters is copied at once.
        const std::size_t stop = line.find_first_of(quoted ? "\"" : "\",", i);
        const std::size_t end = stop == std::string_view::npos ? line.size() : stop;
        fields.back().append(line.data() + i, end - i);
        if (end == line.size()) break;
        i = end + 1;
        if (line[end] == ',') {
            fields.emplace_back();
        } else if (quoted && i < line.size() && line[i] == '"') {
            fields.back() += '"';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return fields;
}

int FindCsvColumn(const std::vector<std::string>& header, std::string_view english, std::string_view chinese) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (SameLowered(header[i], english) || header[i] == chinese) return static_cast<int>(i);
    return -1;
}

bool CsvRecords(std::string_view text, std::vector<std::string_view>& records, std::string& error) {
    records.clear();
    std::size_t start = 0;
    std::size_t field = 0;
    std::size_t line = 1;
    std::size_t quote_line = 0;
    bool quoted = false;
    bool whole_field = false;
    bool crossed_line = false;
    const auto refuse = [&] {
        records.clear();
        error = "CSV 第 " + std::to_string(quote_line) + " 行的引号没有在字段末尾闭合，标签未导入";
        return false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '"' && c != '\n' && (quoted || c != ',')) continue;
        if (quoted) {
            if (c == '\n') {
                ++line;
                // A quote opened inside a field and left open is a stray mark, not a quoted field.
                if (!whole_field) return refuse();
                crossed_line = true;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            } else {
                quoted = false;
                const char next = i + 1 < text.size() ? text[i + 1] : '\n';
                if (crossed_line && next != ',' && next != '\r' && next != '\n') return refuse();
            }
        } else if (c == '"') {
            quoted = true;
            whole_field = i == field;
            crossed_line = false;
            quote_line = line;
        } else if (c == ',') {
            field = i + 1;
        } else {
            std::size_t end = i;
            if (end > start && text[end - 1] == '\r') --end;
            records.push_back(text.substr(start, end - start));
            start = field = i + 1;
            ++line;
        }
    }
    if (quoted) return refuse();
    if (start < text.size()) {
        std::string_view last = text.substr(start);
        if (last.back() == '\r') last.remove_suffix(1);
        records.push_back(last);
    }
    return true;
}

std::size_t FirstNonUtf8Line(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = bytes + text.size();
    for (const unsigned char* at = bytes; at < end; ++at) {
        if (*at < 0x80) continue;
        const std::size_t length = StrictUtf8SequenceLength(at, end);
        if (length == 0) return 1 + static_cast<std::size_t>(std::count(bytes, at, '\n'));
        at += length - 1;
    }
    return 0;
}

bool ReadTagCsv(std::string_view text, std::vector<HmiImportedTag>& rows, std::string& error) {
    rows.clear();
    // The project file holds UTF-8 only: a GBK export would make every later save fail.
    if (const std::size_t line = FirstNonUtf8Line(text); line != 0) {
        error = "CSV 第 " + std::to_string(line) +
                " 行不是 UTF-8 编码（可能是 GBK 导出），请另存为 UTF-8 后再导入，标签未导入";
        return false;
    }
    std::vector<std::string_view> records;
    if (!CsvRecords(text, records, error)) return false;
    if (records.empty()) return true;
    const std::vector<std::string> header = SplitCsvLine(records.front());
    const int name = FindCsvColumn(header, "name", "名称");
    const int address = FindCsvColumn(header, "address", "地址");
    const int type = FindCsvColumn(header, "data type", "数据类型");
    const int group = FindCsvColumn(header, "group", "分组");
    const int comment = FindCsvColumn(header, "comment", "注释");
    const int writable = FindCsvColumn(header, "writable", "允许写入");
    rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        std::vector<std::string> fields = SplitCsvLine(records[r]);
        HmiImportedTag row;
        row.writable = writable >= 0 && static_cast<std::size_t>(writable) < fields.size()
                           ? ParseWritableWord(fields[static_cast<std::size_t>(writable)])
                           : std::nullopt;
        row.name = Field(fields, name);
        row.address = Field(fields, address);
        row.data_type = Field(fields, type);
        row.group = Field(fields, group);
        row.comment = Field(fields, comment);
        if (row.name.empty() || row.address.empty()) continue;
        rows.push_back(std::move(row));
    }
    return true;
}

std::optional<bool> ParseWritableWord(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kYes = {"1", "true", "yes", "rw", "读写", "可写", "是"};
    static constexpr std::array<std::string_view, 8> kNo = {"0", "false", "no", "r", "ro", "readonly", "只读", "否"};
    for (std::string_view word : kYes)
        if (SameLowered(text, word)) return true;
    for (std::string_view word : kNo)
        if (SameLowered(text, word)) return false;
    return std::nullopt;
}

bool IsNumericTagAddress(std::string_view address) {
    if (AllDigits(address)) return true;
    if (address.size() >= 2 && address[0] >= '0' && address[0] <= '4' && UpperAscii(address[1]) == 'X')
        return AllDigits(address.substr(2));
    if (address.size() >= 2 && UpperAscii(address[0]) == 'H' && UpperAscii(address[1]) == 'D')
        return AllDigits(address.substr(2));
    if (address.empty()) return false;
    const char area = UpperAscii(address[0]);
    const bool known = area == 'D' || area == 'M' || area == 'X' || area == 'Y' || area == 'S';
    return known && AllDigits(address.substr(1));
}

TagImportTarget::TagImportTarget(std::vector<HmiTag>& tags, int& next_tag_id, int device_id)
    : tags_(tags), next_tag_id_(next_tag_id), device_id_(device_id) {
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].device_id == device_id_) index_.emplace(tags_[i].name, i);
}

void TagImportTarget::Reserve(std::size_t rows) {
    tags_.reserve(tags_.size() + rows);
    index_.reserve(index_.size() + rows);
}

std::size_t CountAddedTags(const std::vector<HmiTag>& tags, int device_id, const std::vector<HmiImportedTag>& rows) {
    std::unordered_set<std::string_view> names;
    for (const HmiTag& tag : tags)
        if (tag.device_id == device_id) names.insert(tag.name);
    std::size_t added = 0;
    for (const HmiImportedTag& row : rows)
        if (!row.name.empty() && !row.address.empty() && names.insert(row.name).second) ++added;
    return added;
}

bool TagImportTarget::Upsert(HmiImportedTag row) {
    if (row.name.empty() || row.address.empty()) return false;
    const int id = next_tag_id_++;
    const bool numeric = IsNumericTagAddress(row.address);
    const int value_type = ParseValueTypeName(row.data_type);
    const auto found = index_.find(row.name);
    if (found == index_.end()) {
        HmiTag tag;
        tag.id = id;
        tag.name = std::move(row.name);
        tag.group = std::move(row.group);
        tag.comment = std::move(row.comment);
        tag.device_id = device_id_;
        tag.source = kHmiSourceDevice;
        tag.imported = true;
        tag.writable = row.writable.value_or(false);
        tag.value_type = value_type;
        (numeric ? tag.address : tag.symbol_path) = std::move(row.address);
        (numeric ? tag.symbol_path : tag.address).clear();
        tag.symbolic = !numeric;
        index_.emplace(tag.name, tags_.size());
        tags_.push_back(std::move(tag));
        return true;
    }
    HmiTag& tag = tags_[found->second];
    const std::string address = numeric ? row.address : std::string();
    const std::string symbol = numeric ? std::string() : row.address;
    if (tag.address != address || tag.symbol_path != symbol || tag.symbolic != !numeric ||
        tag.value_type != value_type || tag.source != kHmiSourceDevice) {
        // A reading of the old route says nothing about the new one.
        tag.value = 0.0;
        tag.valid = false;
        tag.status.clear();
    }
    tag.source = kHmiSourceDevice;
    tag.imported = true;
    tag.address = address;
    tag.symbol_path = symbol;
    tag.symbolic = !numeric;
    tag.value_type = value_type;
    tag.group = std::move(row.group);
    tag.comment = std::move(row.comment);
    if (row.writable) tag.writable = *row.writable;
    return true;
}
