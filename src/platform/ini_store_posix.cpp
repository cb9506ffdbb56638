/*
 * Reads and writes single settings by loading the whole file into a list of lines, finding the
 * section's range of lines and then the key's line inside it. Readers stop there and convert or
 * cut the text they found. Writers edit the list, turn it back into text and hand that over for
 * replacement only if it differs from what was loaded. No parsed state survives a call; the one
 * thing calls share is a mutex, which the public entry points take before the file is loaded and
 * which the internal helpers expect to be held already.
 */
#include "platform/ini_store.h"

#include "platform/own_settings_file.h"

#include <climits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace hmi::platform {
namespace {

// Settings files are small; anything larger is treated as unreadable rather than loaded whole.
constexpr std::uintmax_t kLargestFile = 16u * 1024u * 1024u;

// A function-local static is built on first use, so settings can be read even while other globals
// are still being initialised. The mutex is not recursive: code that holds it must not call a
// public function of this file.
std::mutex& IniMutex() {
    static std::mutex mutex;
    return mutex;
}

// One file in memory, with comments, blank lines and unknown text kept as ordinary lines so that a
// write can put them back. The crlf flag holds for the whole file, not for each line.
struct IniText {
    std::vector<std::string> lines;  // without line ends
    bool crlf = false;
};

// Read only from the user's own file in a folder no other user can change: a file anyone else
// put there is read as missing.
std::optional<IniText> LoadIni(const std::filesystem::path& file, OwnSettingsRead& read) {
    std::vector<char> bytes;
    std::string refusal;
    // The result also goes out through the read parameter, because an empty optional alone would
    // not tell the writer a missing file from a refused one.
    read = ReadOwnSettingsFile(file, kLargestFile, bytes, refusal);
    if (read != OwnSettingsRead::kRead) {
        return std::nullopt;
    }
    std::string content(bytes.begin(), bytes.end());
    // Trim removes only spaces and tabs, so a mark left in place would hide a header on the first
    // line.
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content.erase(0, 3);
    }
    IniText text;
    std::size_t start = 0;
    // Text after the last line feed counts as a line, but a final line feed adds no empty one:
    // "a\nb" and "a\nb\n" both give two lines.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // The list is still empty only while the first line is handled, so that line alone
            // decides the line ending used when writing.
            if (text.lines.empty()) {
                text.crlf = true;
            }
        }
        text.lines.push_back(std::move(line));
        start = end + 1;
    }
    return text;
}

// Returns a view into the caller's text, which must outlive it. Carriage returns and other control
// characters are not blanks here.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds only A to Z, independent of the locale; the bytes of non-ASCII letters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    // A missing bracket is tolerated: "[Video" names Video. Text after the first bracket is
    // ignored: in "[Video] x" it sits at index 6, so five characters are taken from index 1.
    const std::size_t close = line.find(']');
    const std::string_view inner = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
    return Trim(inner);
}

// Splits at the first equals sign, so "path=a=b" has the key path and the value "a=b". The key
// must arrive trimmed. The value is a view into line and is set only on a match; pass null when
// just the match matters.
bool IsKeyLine(std::string_view line, std::string_view key, std::string_view* value) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return false;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos || !SameName(Trim(trimmed.substr(0, equals)), key)) {
        return false;
    }
    if (value != nullptr) {
        *value = Trim(trimmed.substr(equals + 1));
    }
    return true;
}

// Index range [first, end) of the section's body lines, or nothing when the section is missing.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const IniText& text, std::string_view section) {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const auto name = SectionName(text.lines[i]);
        if (name && SameName(*name, wanted)) {
            // The body runs to the next header or the end of the file. With the lines "[A]",
            // "x=1", "" and "[B]", section A yields [1, 3). The first section of a matching name
            // wins, for reading and writing alike.
            std::size_t end = i + 1;
            while (end < text.lines.size() && !SectionName(text.lines[end])) {
                ++end;
            }
            return std::make_pair(i + 1, end);
        }
    }
    return std::nullopt;
}

// The caller must hold the mutex. The first matching key line in the section decides; a missing
// file, section or key all give the same empty result.
std::optional<std::string> FindValue(const std::filesystem::path& file, std::string_view section,
                                     std::string_view key) {
    OwnSettingsRead read = OwnSettingsRead::kMissing;
    const std::optional<IniText> text = LoadIni(file, read);
    if (!text) {
        return std::nullopt;
    }
    const auto range = FindSection(*text, section);
    if (!range) {
        return std::nullopt;
    }
    const std::string_view wanted = Trim(key);
    for (std::size_t i = range->first; i < range->second; ++i) {
        std::string_view value;
        if (IsKeyLine(text->lines[i], wanted, &value)) {
            // The length test keeps a lone quote character from counting as its own pair. Only one
            // pair is removed, and blanks inside it stay.
            if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

// Judges by the lead byte alone. A stray continuation byte counts as a single character, so the
// caller's loop always advances.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        return 3;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
        return 2;
    }
    return 1;
}

std::string CutToBuffer(std::string_view text, std::size_t buffer_chars) {
    if (buffer_chars == 0) {
        return {};
    }
    const std::size_t room = buffer_chars - 1;
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[pos]));
        // A sequence broken off by the end of the text is shortened to what is left, so the
        // position never passes the end.
        if (pos + length > text.size()) {
            length = text.size() - pos;
        }
        // Four-byte characters lie beyond the range of one UTF-16 unit and take a surrogate pair.
        // With buffer_chars 4 there is room for 3 units: two letters followed by such a character
        // would need 4, so only the letters are returned.
        const std::size_t needed = length == 4 ? 2 : 1;
        if (units + needed > room) {
            break;
        }
        units += needed;
        pos += length;
    }
    return std::string(text.substr(0, pos));
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 is needed because a view built from the bare literal would end before
    // the NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Line breaks are looked for in the untrimmed text, since Trim leaves them in. The emptiness test
// must come first because front() needs a character. A value may hold an equals sign, as reading
// splits at the first one.
bool IsWritableName(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view trimmed_section = Trim(section);
    const std::string_view trimmed_key = Trim(key);
    if (trimmed_section.empty() || trimmed_key.empty()) {
        return false;
    }
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    if (trimmed_section.find(']') != std::string_view::npos) {
        return false;
    }
    return trimmed_key.find('=') == std::string_view::npos && trimmed_key.front() != '[' && trimmed_key.front() != ';';
}

std::string Serialise(const IniText& text) {
    const char* line_end = text.crlf ? "\r\n" : "\n";
    std::string content;
    for (const std::string& line : text.lines) {
        content += line;
        content += line_end;
    }
    return content;
}

}  // namespace

int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int default_value) {
    std::lock_guard lock(IniMutex());
    const std::optional<std::string> value = FindValue(file, section, key);
    if (!value) {
        return default_value;
    }
    std::string_view digits = Trim(*value);
    // The profile functions read an empty value as an absent one.
    if (digits.empty()) {
        return default_value;
    }
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    long long magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Capping at one past INT_MAX at every digit keeps the next multiplication within long
        // long however long the number is, yet still lets "-2147483648" reach INT_MIN. The
        // positive case is brought down to INT_MAX afterwards.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            magnitude = static_cast<long long>(INT_MAX) + 1;
        }
    }
    const long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(result);
}

std::string ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t buffer_chars) {
    std::lock_guard lock(IniMutex());
    const std::optional<std::string> value = FindValue(file, section, key);
    return CutToBuffer(value ? std::string_view(*value) : default_value, buffer_chars);
}

namespace {

// Puts "key=value" into the section: replacing the key's line, else after the section's last
// non-blank line, else in a new section at the end.
void SetKey(IniText& text, std::string_view section, std::string_view key, std::string_view value) {
    const std::string key_name(Trim(key));
    const std::string line = key_name + "=" + std::string(value);
    const auto range = FindSection(text, section);
    if (!range) {
        // Sets the new section apart with one blank line, unless the file is empty or already ends
        // in one.
        if (!text.lines.empty() && !Trim(text.lines.back()).empty()) {
            text.lines.emplace_back();
        }
        std::string header = "[";
        header.append(Trim(section)).append("]");
        text.lines.push_back(std::move(header));
        text.lines.push_back(line);
        return;
    }
    // Starts right after the header, which is where a key goes in a section without content. For
    // "[A]", "x=1", "" and "[B]" it moves to 2, so the new key lands before the blank line that
    // separates the sections.
    std::size_t last_content = range->first;
    for (std::size_t i = range->first; i < range->second; ++i) {
        if (IsKeyLine(text.lines[i], key_name, nullptr)) {
            text.lines[i] = line;
            return;
        }
        if (!Trim(text.lines[i]).empty()) {
            last_content = i + 1;
        }
    }
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(last_content), line);
}

}  // namespace

bool WriteIniStrings(const std::filesystem::path& file, std::string_view section,
                     const std::vector<std::pair<std::string, std::string>>& keys) {
    // All pairs are checked before the file is touched, so one refused pair means none is written.
    for (const auto& [key, value] : keys) {
        if (!IsWritableName(section, key, value)) {
            return false;
        }
    }
    // Held from loading to replacing; otherwise two threads setting different keys could each
    // start from the same old text and one change would be lost.
    std::lock_guard lock(IniMutex());
    // Written only where it will be read back: in a folder no other user can change, where a file
    // of another user found at the name is replaced, never built on.
    const std::filesystem::path parent = file.parent_path();
    // A bare file name has an empty parent path, which stands for the current directory.
    const HeldFolder folder = HeldFolder::Open(parent.empty() ? std::filesystem::path(".") : parent);
    if (!folder.IsOpen() || !SettingsFolderProblem(folder).empty()) {
        return false;
    }
    OwnSettingsRead read = OwnSettingsRead::kMissing;
    std::optional<IniText> loaded = LoadIni(file, read);
    const bool exists = loaded.has_value();
    if (!exists && read == OwnSettingsRead::kRefused &&
        SettingsEntryProblem(folder, file.filename().string()).empty()) {
        return false;  // the user's own file, unreadable: its content is kept
    }
    IniText text = exists ? std::move(*loaded) : IniText{};
    // Compared in serialised form, not with the bytes on disk, so a byte-order mark or a missing
    // final line end does not by itself cause a write.
    const std::string before = Serialise(text);
    for (const auto& [key, value] : keys) {
        SetKey(text, section, key, value);
    }
    const std::string after = Serialise(text);
    if (exists && after == before) {
        return true;
    }
    // Settings name projects and ports: the user's alone, whatever the umask.
    std::string refusal;
    return WriteOwnSettingsFile(file, after, refusal);
}

bool WriteIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                    std::string_view value) {
    // Takes no lock here, since the called function locks the same mutex.
    return WriteIniStrings(file, section, {{std::string(key), std::string(value)}});
}

bool WriteIniInteger(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     long long value) {
    return WriteIniString(file, section, key, std::to_string(value));
}

}  // namespace hmi::platform
