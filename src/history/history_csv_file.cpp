/*
 * Writes a history export to a temporary file and moves it to its target once complete. Rows
 * gather in a buffer that is flushed when it grows large and again on commit. Failures throw, and
 * only a finished Commit keeps the file.
 */
#include "history/history_csv_file.h"

#include <cerrno>

#include <cctype>
#include <stdexcept>

#include "platform/monotonic_clock.h"
#include "platform/process_id.h"

namespace hmi {
namespace {

constexpr std::size_t kFlushBytes = 256 * 1024;

}  // namespace

bool HasCsvExtension(const std::filesystem::path& target) {
    const std::string extension = target.extension().string();
    if (extension.size() != 4) {
        return false;
    }
    std::string lower;
    for (const char c : extension) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == ".csv";
}

// Stays in the target's folder, since the later move is a rename within that one held folder.
std::filesystem::path EventExportTemporaryPath(const std::filesystem::path& target) {
    std::string suffix = ".";
    suffix += std::to_string(platform::CurrentProcessId());
    suffix += '.';
    suffix += std::to_string(platform::MonotonicMilliseconds());
    suffix += ".tmp";
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

HistoryCsvFile::HistoryCsvFile(std::filesystem::path target, std::filesystem::path temporary, std::string_view header,
                               std::string write_failure_text)
    : folder_(platform::HeldFolder::OpenChosen(target.parent_path().empty() ? std::filesystem::path(".")
                                                                            : target.parent_path())),
      target_(target.filename().string()),
      write_failure_text_(std::move(write_failure_text)) {
    // EPERM gets its own text because the user can cure it by choosing another folder.
    if (!folder_.IsOpen() && folder_.error() == EPERM)
        throw std::runtime_error("所选文件夹的路径可被其他用户更改，未导出；请选择自己的文件夹");
    if (!folder_.IsOpen() || !file_.Create(folder_, temporary.filename().string(), 0644)) {
        throw std::runtime_error("导出目录不可写");
    }
    // The UTF-8 byte-order mark lets spreadsheets recognise the encoding of Chinese text.
    buffer_ = "\xEF\xBB\xBF";
    buffer_ += header;
    buffer_ += "\r\n";
}

void HistoryCsvFile::AddRow(std::string_view row) {
    buffer_ += row;
    buffer_ += "\r\n";
    ++rows_;
    if (buffer_.size() >= kFlushBytes) {
        Flush();
    }
}

void HistoryCsvFile::Flush() {
    if (!file_.Write(buffer_.data(), buffer_.size())) {
        throw std::runtime_error(write_failure_text_);
    }
    buffer_.clear();
}

// The order matters: the remaining buffer is written, synced and closed before the move, so the
// target's name never stands for a half-written export.
void HistoryCsvFile::Commit(bool replace) {
    Flush();
    if (!file_.Sync() || !file_.Close()) {
        throw std::runtime_error(write_failure_text_);
    }
    const bool moved = replace ? folder_.MoveReplacing(file_.name(), file_.identity(), folder_, target_)
                               : folder_.MoveWithoutReplacing(file_.name(), file_.identity(), folder_, target_);
    if (!moved) {
        throw std::runtime_error(write_failure_text_);
    }
    // From here the file is the finished export, so the removal of the temporary file is called
    // off; before a successful move it must stay armed.
    file_.Keep();
    folder_.Sync();
}

}  // namespace hmi
