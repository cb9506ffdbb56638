#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/held_folder.h"

namespace hmi {

// True when the target's extension is ".csv" in any case.
bool HasCsvExtension(const std::filesystem::path& target);

// The temporary name of an event export: target + "." + process id + "." + milliseconds + ".tmp".
std::filesystem::path EventExportTemporaryPath(const std::filesystem::path& target);

// A history export being written under a temporary name beside its target: the byte-order mark
// and the header row first, then rows ended by CRLF; committed to the target only when complete.
// Every failure throws std::runtime_error with the store's texts. The target's folder is held open
// (it may be one that another user can write): the temporary file is made new there, moved into
// place only while it is still the one made, and removed on every other way out only then too;
// a file of that name that it did not make is never removed.
class HistoryCsvFile {
public:
    HistoryCsvFile(std::filesystem::path target, std::filesystem::path temporary, std::string_view header,
                   std::string write_failure_text);

    // `row` holds the fields already joined by ",", without the line end.
    void AddRow(std::string_view row);
    // Moves the finished file to the target: replacing an existing file or, when `replace` is
    // false, only when nothing of that name exists.
    void Commit(bool replace);
    std::size_t rows() const { return rows_; }

private:
    void Flush();

    platform::HeldFolder folder_;
    std::string target_;
    std::string write_failure_text_;
    platform::MadeFile file_;
    std::string buffer_;
    std::size_t rows_ = 0;
};

}  // namespace hmi
