#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Settings files with the behaviour of the Windows profile functions, so that settings written
// on one system read the same on the other:
// - "[Section]" lines, then "key=value" lines; section and key names match regardless of ASCII
//   case; blanks around names and values are ignored; a value wrapped in a matching pair of
//   double or single quotes loses them; lines starting with ';' are comments;
// - a missing file, section or key yields the caller's default;
// - a write changes one key and keeps every other line as it was; a missing file or section is
//   created (the section at the end of the file, the key at the end of its section);
// - text is UTF-8 without byte-order mark (a mark left by another editor is skipped on reading).
// Calls are serialised within the process; each call reads the file afresh. A write replaces the
// file through a finished temporary file beside it, so a failed write (a full disk) never leaves
// a half-written settings file; a write that changes no byte leaves the file untouched.
namespace hmi::platform {

// The key's leading decimal integer (blanks and one sign allowed before the digits); a present
// value without digits reads as 0, a value beyond the int range saturates. Missing or empty:
// default.
int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int default_value);

// The key's text, cut like a profile-function buffer of buffer_chars UTF-16 units: at most
// buffer_chars - 1 units, never splitting a character. Missing: the default, cut the same way.
std::string ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t buffer_chars);

// Sets one key. False when it was not written: a name or value that would break the file's
// structure (line breaks or NUL anywhere, '=' or a leading '[' or ';' in a key, ']' in a section,
// empty names), or a file that could not be written, whose old content then stays whole.
bool WriteIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                    std::string_view value);

// Sets several keys of one section with a single replacement of the file. A file whose text the
// keys leave as it was is not written at all: settings edited every frame would otherwise force
// the disk every frame. False when nothing was written because a name or value is refused (see
// WriteIniString) or the file could not be written.
bool WriteIniStrings(const std::filesystem::path& file, std::string_view section,
                     const std::vector<std::pair<std::string, std::string>>& keys);

// Sets one key to the decimal text of value ("-" before a negative value).
bool WriteIniInteger(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     long long value);

}  // namespace hmi::platform
