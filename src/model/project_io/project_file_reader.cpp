#include "model/project_io/project_file_reader.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "model/project/project_model.h"
#include "model/project/tag_references.h"
#include "model/project_file/block_readers.h"
#include "model/project_file/file_node.h"
#include "model/project_file/parsed_project_document.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/unreadable_project.h"

namespace fs = std::filesystem;

namespace {

// The whole file, or false with the message of what stopped it; the size is checked before a
// byte is read.
bool ReadFileText(const fs::path& file, std::string& text, unsigned& permissions, std::string& error) {
    std::error_code status_error;
    const fs::file_status status = fs::status(file, status_error);
    permissions = static_cast<unsigned>(status.permissions() & fs::perms::all);
    if (!fs::exists(status)) {
        error = "组态工程文件不存在";
        return false;
    }
    // Only a regular file is opened: a folder has no size, and opening a named pipe or a
    // terminal would wait for a writer and hang the caller.
    if (!fs::is_regular_file(status)) {
        error = "组态文件无法读取";
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = "组态文件无法读取";
        return false;
    }
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(file, size_error);
    if (size_error) {
        error = "组态文件无法读取";
        return false;
    }
    if (size > kMaxProjectFileBytes) {
        error = "组态配置超过64MB上限";
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    if (!stream.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "组态文件无法读取";
        return false;
    }
    return true;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A counter read "when present" with a fallback, refused below 1 and at INT_MAX.
bool ReadCounter(const FileNode& node, int fallback, int& counter) {
    counter = fallback;
    ReadIfPresent(node, counter);
    return counter >= 1 && counter != INT_MAX;
}

// A capped record collection is counted before its records are built: a 64 MiB file of empty
// objects would otherwise become tens of gigabytes of default records before the caps are
// checked.
bool WithinCap(const ProjectDocumentSource& document, std::string_view key, std::size_t cap, std::string& error) {
    if (document.Count(key) <= cap) return true;
    error = kObjectCapMessage;
    return false;
}

// A stored counter read "always": absent gives 0, which would later hand out id 0; ids start
// at 1, so the counter does too.
void ReadNextIdCounter(const FileNode& node, int& counter) {
    ReadAlways(node, counter);
    counter = std::max(counter, 1);
}

// Runs the reading of one record collection, adding its key to a record failure.
template <typename Read>
decltype(auto) InCollection(const char* key, Read read) {
    try {
        return read();
    } catch (project_reading::RecordReadFailure& failure) {
        if (failure.collection.empty()) failure.collection = key;
        throw;
    }
}

// The records of the collections without an object cap, counted before they are built: a file
// of millions of short string-table entries or macro steps would otherwise build records many
// times larger than the file.
std::size_t UncappedRecordBytes(const FileNode& root) {
    // Each string-table entry also takes an id and a key view while repeats are looked for.
    const std::size_t per_text = sizeof(HmiLocalizedText) + sizeof(int) + sizeof(std::string_view);
    std::size_t bytes = root["localized_texts"].size() * per_text;
    const FileNode macros = root["restricted_macros"];
    for (std::size_t i = 0; i < macros.size(); ++i) {
        bytes += sizeof(HmiMacro) + macros.at(i)["steps"].size() * sizeof(HmiMacroStep);
    }
    return bytes;
}

// The tree and the records to be built from it within the document's memory limit.
bool FitsOpenMemory(const ParsedProjectDocument& document) {
    const std::size_t records = UncappedRecordBytes(document.root());
    return records <= document.memory_limit() && document.bytes() <= document.memory_limit() - records;
}

// A parsed document: every collection is handed over whole, and released once read when the
// source owns the document.
class ParsedSource : public ProjectDocumentSource {
public:
    explicit ParsedSource(const FileNode& root) : root_(root) {}
    explicit ParsedSource(ParsedProjectDocument& document) : root_(document.root()), document_(&document) {}

    FileNode Value(std::string_view key) const override { return root_[key]; }
    std::size_t Count(std::string_view key) const override { return root_[key].size(); }
    bool ReadCollection(std::string_view key, const std::function<bool(const FileNode&)>& read) const override {
        const bool more = read(root_[key]);
        if (document_ != nullptr) document_->ReleaseMember(key);
        return more;
    }

private:
    FileNode root_;
    ParsedProjectDocument* document_ = nullptr;
};

// A record collection: counted before its records are built, read chunk by chunk.
template <typename Read>
bool ReadCapped(const ProjectDocumentSource& document, const char* key, std::size_t cap, std::string& error,
                Read read) {
    if (!WithinCap(document, key, cap, error)) return false;
    return InCollection(key, [&] { return document.ReadCollection(key, read); });
}

}  // namespace

bool ReadProjectDocument(HmiProjectModel& hmi, HmiAccessConfig& access, const FileNode& root, std::string& error) {
    return ReadProjectDocument(hmi, access, ParsedSource(root), error);
}

bool ReadProjectDocument(HmiProjectModel& hmi, HmiAccessConfig& access, const ProjectDocumentSource& document,
                         std::string& error) {
    const auto root = [&](std::string_view key) { return document.Value(key); };
    int version = 1;
    ReadIfPresent(root("version"), version);
    if (version < 1) {
        error = "HMI工程版本无效";
        return false;
    }
    if (version > kProjectFileVersion) {
        error = "HMI工程由较新版本创建，请升级 HMI 运行程序后再打开";
        return false;
    }
    if (!root("widgets").IsSeq()) {
        error = "不是有效的HMI工程，控件集合缺失或格式错误";
        return false;
    }

    if (!InCollection("visual_masters", [&] {
            return ReadVisualMasters(root("visual_masters"), hmi.visual_masters.MutableAll(), error);
        })) {
        return false;
    }
    hmi.next_visual_master_id = 1;
    ReadIfPresent(root("next_visual_master_id"), hmi.next_visual_master_id);
    for (const HmiVisualMaster& master : hmi.visual_masters) {
        if (master.id >= 1 && master.id <= kMaxVisualMasterId) {
            hmi.next_visual_master_id = std::max(hmi.next_visual_master_id, master.id + 1);
        }
    }

    // The file's pages and colours replace the constructor's defaults.
    hmi.pages.clear();
    hmi.favorite_colors.clear();

    ReadNextIdCounter(root("next_device_id"), hmi.next_device_id);
    ReadNextIdCounter(root("next_tag_id"), hmi.next_tag_id);
    ReadNextIdCounter(root("next_widget_id"), hmi.next_widget_id);
    ReadNextIdCounter(root("next_page_id"), hmi.next_page_id);
    ReadAlways(root("current_page_id"), hmi.current_page_id);
    ReadAlways(root("last_device_id"), hmi.last_device_id);

    if (!ReadCounter(root("next_component_instance_id"), 1, hmi.next_component_instance_id)) {
        error = "组件实例编号无效";
        return false;
    }

    hmi.recipes = InCollection("recipes", [&] { return ReadRecipes(root("recipes")); });
    hmi.trend = ReadTrendConfig(root("trend"));
    hmi.plant_link = ReadPlantLinkConfig(root("plant_link"));
    access = ReadAccessConfig(root("access"));
    if (!access.IsValid()) throw std::runtime_error("用户权限配置无效");

    if (!ReadCounter(root("next_recipe_id"), hmi.next_recipe_id, hmi.next_recipe_id)) {
        error = "配方编号无效";
        return false;
    }
    for (const HmiRecipe& recipe : hmi.recipes) {
        project_reading::RaiseCounter(hmi.next_recipe_id, recipe.id);
    }
    if (!ReadCounter(root("next_restricted_macro_id"), 1, hmi.next_restricted_macro_id)) {
        error = "受限动作宏编号无效";
        return false;
    }
    ReadIfPresent(root("bound_vision_project"), hmi.bound_vision_project);

    if (!ReadCapped(document, "devices", kMaxProjectDevices, error,
                    [&](const FileNode& chunk) { return ReadDevices(chunk, hmi.devices.MutableAll(), error); }) ||
        !ReadCapped(document, "tags", kMaxProjectTags, error,
                    [&](const FileNode& chunk) { return ReadTags(chunk, hmi.tags.MutableAll(), error); })) {
        return false;
    }
    if (!ReadCapped(document, "pages", kMaxProjectPages, error, [&](const FileNode& chunk) {
            ReadPages(chunk, hmi.pages.MutableAll());
            return true;
        })) {
        return false;
    }
    hmi.favorite_colors = ReadFavoriteColors(root("favorite_colors"));
    ReadRuntimeLanguage(root("runtime_language"), hmi.runtime_language);
    InCollection("localized_texts",
                 [&] { ReadLocalizedTexts(root("localized_texts"), hmi.localized_texts.MutableAll()); });
    InCollection("restricted_macros", [&] {
        ReadRestrictedMacros(root("restricted_macros"), hmi.restricted_macros.MutableAll(),
                             hmi.next_restricted_macro_id);
    });
    NormalizeFavoriteColors(hmi.favorite_colors);

    WidgetReadCounters counters{hmi.next_group_id, hmi.next_component_instance_id};
    if (!ReadCapped(document, "widgets", kMaxProjectWidgets, error, [&](const FileNode& chunk) {
            return ReadWidgets(chunk, hmi.widgets.MutableAll(), counters, error);
        })) {
        return false;
    }
    hmi.next_group_id = counters.next_group_id;
    hmi.next_component_instance_id = counters.next_component_instance_id;
    RepairWidgets(hmi.widgets.MutableAll(), hmi.pages.MutableAll(), hmi.current_page_id);
    MarkHiddenDirectAddressTags(hmi.tags.MutableAll(), hmi.widgets.Records());

    hmi.next_alarm_id = 1;
    ReadIfPresent(root("next_alarm_id"), hmi.next_alarm_id);
    hmi.next_alarm_id = std::max(hmi.next_alarm_id, 1);
    return ReadCapped(document, "alarms", kMaxProjectAlarms, error, [&](const FileNode& chunk) {
        ReadAlarmRules(chunk, hmi.alarms.MutableAll());
        return true;
    });
}

namespace {

bool Read(HmiProjectModel& hmi, HmiAccessConfig& access, const fs::path& file, std::string& error) {
    hmi.SetProjectFile(file);

    std::string text;
    unsigned permissions = 0;
    if (!ReadFileText(file, text, permissions, error)) return false;
    hmi.SetOpenedPermissions(permissions);
    if (IsBlank(text)) {
        error = "组态文件打不开";
        return false;
    }
    ParsedProjectDocument document = ParseProjectDocument(std::move(text));
    if (!document.root().IsMap()) {
        error = "组态文件打不开";
        return false;
    }
    if (!FitsOpenMemory(document)) throw DocumentTooLarge();
    return ReadProjectDocument(hmi, access, ParsedSource(document), error);
}

}  // namespace

bool ReadProjectFileInto(HmiProjectModel& hmi, HmiAccessConfig& access, const fs::path& file, std::string& error) {
    try {
        if (!Read(hmi, access, file, error)) return false;
        error.clear();
        return true;
    } catch (const std::exception& fault) {
        error = UnreadableProjectMessage(fault);
        return false;
    }
}
