#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class HmiProjectModel;
struct HmiAlarmRule;
struct HmiDevice;
struct HmiLocalizedText;
struct HmiMacro;
struct HmiPage;
struct HmiRecipe;
struct HmiTag;
struct HmiVisualMaster;
struct HmiWidget;

// The size of the file a save of the model to `project_file` would write now, each image at the
// stored reference that save gives it, counted by writing the document's text and keeping none
// of it: no reopen check, no image read or copied, nothing on disk.
std::uintmax_t MeasureProjectFile(const HmiProjectModel& hmi, const std::filesystem::path& project_file);

// Bounds of what a record takes in its list of the file, the separator before it included,
// worked out without writing it: at most, for a record a change adds; at least, for one it
// replaces or removes. An image reference counts as the longest reference a save may store.
std::size_t RecordFileBytesAtMost(const HmiDevice& device);
std::size_t RecordFileBytesAtMost(const HmiTag& tag);
std::size_t RecordFileBytesAtMost(const HmiPage& page);
std::size_t RecordFileBytesAtMost(const HmiAlarmRule& rule);
std::size_t RecordFileBytesAtMost(const HmiLocalizedText& entry);
std::size_t RecordFileBytesAtMost(const HmiMacro& macro);
std::size_t RecordFileBytesAtMost(const HmiVisualMaster& master);
// A recipe counts exactly, written as the save writes it; throws std::runtime_error for a
// non-finite number or a text that is not UTF-8, which no save could write.
std::size_t RecordFileBytesAtMost(const HmiRecipe& recipe);
std::size_t RecordFileBytesAtLeast(const HmiDevice& device);
std::size_t RecordFileBytesAtLeast(const HmiTag& tag);
std::size_t RecordFileBytesAtLeast(const HmiAlarmRule& rule);
std::size_t RecordFileBytesAtLeast(const HmiMacro& macro);
// A widget as a save writes it: with its visual master's look and its stored image reference.
std::size_t WidgetFileBytesAtMost(const HmiProjectModel& hmi, const HmiWidget& widget);

// No less than the size of the file a save of the model would write now, to any file. The head
// of the document is measured; the record lists are bounded block by block, and the bound of
// each block the edit history shares is kept, so a check after a change works out only the
// blocks that changed.
std::uintmax_t ProjectFileBytesAtMost(const HmiProjectModel& hmi);

// Why a project whose file would hold `bytes` cannot be saved: the limit and that size.
std::string ProjectFileTooLargeMessage(std::uintmax_t bytes);

// Empty when the model, after a change that adds records of at most `added` bytes and takes
// records of at least `removed` bytes, still fits the file limit (with room for the id counters
// to gain digits); else the reason. A change that does not grow the file is never refused, and
// only a growing one bounds the model.
std::string ProjectFileGrowthRefusal(const HmiProjectModel& hmi, std::uintmax_t added, std::uintmax_t removed = 0);
// The same for a project bounded before the change (ProjectFileBytesAtMost) at `project_bytes`.
std::string ProjectFileGrowthRefusal(std::uintmax_t project_bytes, std::uintmax_t added, std::uintmax_t removed = 0);
