#include "model/project_io/project_file_size.h"

#include <cstdio>

#include "model/project/project_model.h"
#include "model/project_file/record_writers.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"

namespace {

// The id counters at the head of the file gain digits as a change takes ids.
constexpr std::uintmax_t kCounterGrowthBytes = 100;

// ",\n        " before every element of a list after the first; the first has one byte less.
constexpr std::size_t kElementSeparatorBytes = 10;

template <typename Record>
std::size_t WrittenBytes(const Record& record) {
    std::string text;
    AppendRecordText(text, record);
    return text.size() + kElementSeparatorBytes;
}

std::string Megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace

std::uintmax_t MeasureProjectFile(const HmiProjectModel& hmi) {
    const auto references = UnchangedImageReferences(ProjectImageReferences(hmi));
    return ProjectDocumentBytes(ProjectDocumentWriter(hmi, hmi.SavedAccess(), references));
}

std::size_t RecordFileBytes(const HmiDevice& device) { return WrittenBytes(device); }
std::size_t RecordFileBytes(const HmiTag& tag) { return WrittenBytes(tag); }
std::size_t RecordFileBytes(const HmiPage& page) { return WrittenBytes(page); }
std::size_t RecordFileBytes(const HmiWidget& widget) { return WrittenBytes(widget); }
std::size_t RecordFileBytes(const HmiAlarmRule& rule) { return WrittenBytes(rule); }
std::size_t RecordFileBytes(const HmiLocalizedText& entry) {
    return LocalizedTextToJson(entry).dump().size() + kElementSeparatorBytes;
}

std::string ProjectFileTooLargeMessage(std::uintmax_t bytes) {
    return "工程文件将达 " + std::to_string(bytes) + " 字节（" + Megabytes(bytes) + " MB），超过 64MB 上限（" +
           std::to_string(kMaxProjectFileBytes) + " 字节）";
}

std::string ProjectFileGrowthRefusal(const HmiProjectModel& hmi, std::uintmax_t added, std::uintmax_t removed) {
    if (added <= removed) return {};
    const std::uintmax_t bytes = MeasureProjectFile(hmi) + (added - removed) + kCounterGrowthBytes;
    return bytes > kMaxProjectFileBytes ? ProjectFileTooLargeMessage(bytes) : std::string();
}
