#include "model/project_io/project_file_size.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "model/project/project_model.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/json_text.h"
#include "model/project_file/record_writers.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"
#include "model/storage/project_assets.h"

namespace {

// The id counters at the head of the file gain digits as a change takes ids.
constexpr std::uintmax_t kCounterGrowthBytes = 100;

// ",\n        " before every element of a list after the first; the first has one byte less.
constexpr std::size_t kElementSeparatorBytes = 10;
// A list of elements against an empty one: "[]" becomes "[" ... "\n    ]", and the first
// element's separator is one byte short.
constexpr std::uintmax_t kFilledListBytes = 4;

std::size_t ImageBytesAtMost(const std::string& reference) {
    return reference.empty() ? 0 : kStoredReferenceTextBytesAtMost;
}

// A widget's own record with its stored image reference; the look of its master comes on top.
std::size_t OwnWidgetBytesAtMost(const HmiWidget& widget) {
    return RecordTextBytesAtMost(widget) + kElementSeparatorBytes + ImageBytesAtMost(widget.image_path);
}

std::size_t MasterLookBytesAtMost(const HmiProjectModel& hmi, int master_id) {
    const HmiVisualMaster* master =
        hmi.visual_masters.FindIf([master_id](const HmiVisualMaster& m) { return m.id == master_id; });
    return master == nullptr ? 0 : RecordTextBytesAtMost(*master);
}

struct ListBound {
    std::uintmax_t bytes = 0;
    std::uintmax_t linked = 0;
};

// Devices, tags, pages and alarm rules: each record's own bound.
template <typename Record>
BlockMeasure MeasureBlock(const Record* records, std::size_t count) {
    BlockMeasure measure;
    for (std::size_t i = 0; i < count; ++i) measure.bytes += RecordFileBytesAtMost(records[i]);
    return measure;
}
BlockMeasure MeasureBlock(const HmiWidget* records, std::size_t count) {
    BlockMeasure measure;
    for (std::size_t i = 0; i < count; ++i) {
        measure.bytes += OwnWidgetBytesAtMost(records[i]);
        if (records[i].vector_master_id != 0) ++measure.linked;
    }
    return measure;
}

// A block the list has not touched since the edit history shared it holds the shared block's
// records, whose kept bound stands; every other block is bounded from the live records.
template <typename Record>
ListBound BoundList(const RecordList<Record>& live, const SharedRecords<Record>& shared,
                    std::vector<BlockMeasure>& kept) {
    constexpr std::size_t kBlock = RecordList<Record>::kBlockSize;
    static_assert(kBlock == SharedRecords<Record>::kBlockSize);
    const std::size_t blocks = (live.size() + kBlock - 1) / kBlock;
    kept.resize(blocks);
    ListBound bound;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * kBlock;
        const std::size_t count = std::min(kBlock, live.size() - first);
        if (!live.Touched(b) && b < shared.BlockCount() && shared.Block(b)->size() == count) {
            const auto& block = shared.Block(b);
            if (!kept[b].Holds(block)) {
                kept[b] = MeasureBlock(block->data(), count);
                kept[b].block = block;
            }
            bound.bytes += kept[b].bytes;
            bound.linked += kept[b].linked;
            continue;
        }
        const BlockMeasure measure = MeasureBlock(live.data() + first, count);
        bound.bytes += measure.bytes;
        bound.linked += measure.linked;
    }
    if (!live.empty()) bound.bytes += kFilledListBytes;
    return bound;
}

std::string Megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace

std::uintmax_t MeasureProjectFile(const HmiProjectModel& hmi, const std::filesystem::path& project_file) {
    const auto references = MeasuredAssetReferences(ProjectImageReferences(hmi), hmi.ProjectFolder(), project_file);
    return ProjectDocumentBytes(ProjectDocumentWriter(hmi, hmi.SavedAccess(), references));
}

std::size_t RecordFileBytesAtMost(const HmiDevice& device) {
    return RecordTextBytesAtMost(device) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtMost(const HmiTag& tag) { return RecordTextBytesAtMost(tag) + kElementSeparatorBytes; }
std::size_t RecordFileBytesAtMost(const HmiPage& page) {
    return RecordTextBytesAtMost(page) + kElementSeparatorBytes + ImageBytesAtMost(page.background_image);
}
std::size_t RecordFileBytesAtMost(const HmiAlarmRule& rule) {
    return RecordTextBytesAtMost(rule) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtMost(const HmiLocalizedText& entry) {
    return RecordTextBytesAtMost(entry) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtMost(const HmiMacro& macro) {
    return RecordTextBytesAtMost(macro) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtMost(const HmiVisualMaster& master) {
    return RecordTextBytesAtMost(master) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtMost(const HmiRecipe& recipe) {
    try {
        return RecipeToJson(recipe).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict).size() +
               kElementSeparatorBytes;
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(kNotUtf8SaveMessage);
    }
}
// Taking records out of a list shortens it by at least their texts and separators: a list left
// empty loses its framing too.
std::size_t RecordFileBytesAtLeast(const HmiDevice& device) {
    return RecordTextBytesAtLeast(device) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtLeast(const HmiTag& tag) { return RecordTextBytesAtLeast(tag) + kElementSeparatorBytes; }
std::size_t RecordFileBytesAtLeast(const HmiAlarmRule& rule) {
    return RecordTextBytesAtLeast(rule) + kElementSeparatorBytes;
}
std::size_t RecordFileBytesAtLeast(const HmiMacro& macro) {
    return RecordTextBytesAtLeast(macro) + kElementSeparatorBytes;
}

std::size_t WidgetFileBytesAtMost(const HmiProjectModel& hmi, const HmiWidget& widget) {
    std::size_t bytes = OwnWidgetBytesAtMost(widget);
    // Each value of the master's look is a value of the master's own record.
    if (widget.vector_master_id != 0) bytes += MasterLookBytesAtMost(hmi, widget.vector_master_id);
    return bytes;
}

std::uintmax_t ProjectFileBytesAtMost(const HmiProjectModel& hmi) {
    static const std::unordered_map<std::string, std::string> kNoReferences;
    std::uintmax_t bytes = ProjectDocumentHeadBytes(ProjectDocumentWriter(hmi, hmi.SavedAccess(), kNoReferences));
    const SharedSnapshot& shared = hmi.SharedLive();
    ProjectBlockMeasures& kept = hmi.file_size_measures;
    bytes += BoundList(hmi.devices, shared.devices, kept.devices).bytes;
    bytes += BoundList(hmi.tags, shared.tags, kept.tags).bytes;
    bytes += BoundList(hmi.pages, shared.pages, kept.pages).bytes;
    bytes += BoundList(hmi.alarms, shared.alarms, kept.alarms).bytes;
    const ListBound widgets = BoundList(hmi.widgets, shared.widgets, kept.widgets);
    bytes += widgets.bytes;
    if (widgets.linked > 0) {
        std::uintmax_t widest_look = 0;
        for (const HmiVisualMaster& master : hmi.visual_masters)
            widest_look = std::max<std::uintmax_t>(widest_look, RecordTextBytesAtMost(master));
        bytes += widgets.linked * widest_look;
    }
    return bytes;
}

std::string ProjectFileTooLargeMessage(std::uintmax_t bytes) {
    return "工程文件将达 " + std::to_string(bytes) + " 字节（" + Megabytes(bytes) + " MB），超过 64MB 上限（" +
           std::to_string(kMaxProjectFileBytes) + " 字节）";
}

std::string ProjectFileGrowthRefusal(const HmiProjectModel& hmi, std::uintmax_t added, std::uintmax_t removed) {
    if (added <= removed) return {};
    return ProjectFileGrowthRefusal(ProjectFileBytesAtMost(hmi), added, removed);
}

std::string ProjectFileGrowthRefusal(std::uintmax_t project_bytes, std::uintmax_t added, std::uintmax_t removed) {
    if (added <= removed) return {};
    const std::uintmax_t bytes = project_bytes + (added - removed) + kCounterGrowthBytes;
    return bytes > kMaxProjectFileBytes ? ProjectFileTooLargeMessage(bytes) : std::string();
}
