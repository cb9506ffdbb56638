#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HmiProjectModel;
struct HmiAlarmRule;
struct HmiDevice;
struct HmiLocalizedText;
struct HmiPage;
struct HmiTag;
struct HmiWidget;

// The size of the file a save of the model would write now (images at the references the model
// holds), counted by writing the document's text and keeping none of it: no reopen check, no
// copy of images, nothing on disk.
std::uintmax_t MeasureProjectFile(const HmiProjectModel& hmi);

// What a record takes in its list of the file, the separator before it included.
std::size_t RecordFileBytes(const HmiDevice& device);
std::size_t RecordFileBytes(const HmiTag& tag);
std::size_t RecordFileBytes(const HmiPage& page);
std::size_t RecordFileBytes(const HmiWidget& widget);
std::size_t RecordFileBytes(const HmiAlarmRule& rule);
std::size_t RecordFileBytes(const HmiLocalizedText& entry);

// Why a project whose file would hold `bytes` cannot be saved: the limit and that size.
std::string ProjectFileTooLargeMessage(std::uintmax_t bytes);

// Empty when the model, after a change that adds records of `added` bytes and takes records of
// `removed` bytes, still fits the file limit (with room for the id counters to gain digits); else
// the reason. A change that does not grow the file is never refused, and only a growing one
// measures the model.
std::string ProjectFileGrowthRefusal(const HmiProjectModel& hmi, std::uintmax_t added, std::uintmax_t removed = 0);
