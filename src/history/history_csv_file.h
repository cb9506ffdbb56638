#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/new_file.h"

namespace hmi {

// Removes a file when it goes out of scope, ignoring any error.
class TempFileRemover {
public:
    explicit TempFileRemover(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFileRemover() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFileRemover(const TempFileRemover&) = delete;
    TempFileRemover& operator=(const TempFileRemover&) = delete;

private:
    std::filesystem::path path_;
};

// True when the target's extension is ".csv" in any case.
bool HasCsvExtension(const std::filesystem::path& target);

// The temporary name of an event export: target + "." + process id + "." + milliseconds + ".tmp".
std::filesystem::path EventExportTemporaryPath(const std::filesystem::path& target);

// A history export being written under a temporary name beside its target: the byte-order mark
// and the header row first, then rows ended by CRLF; committed to the target only when complete.
// Every failure throws std::runtime_error with the store's texts; the temporary file is removed on
// every way out.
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

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    TempFileRemover remover_;
    std::string write_failure_text_;
    platform::NewFile file_;
    std::string buffer_;
    std::size_t rows_ = 0;
};

}  // namespace hmi
