/*
 * Turns a model into the text of its project file without building JSON for all records at once.
 * The constructor fills the head, with an empty array standing in for each record collection;
 * WriteDocument then walks the head's keys and fetches the records of those collections one by
 * one. Full text and measured sizes come from that same walk, so they agree on keys and order. The
 * writer keeps references to the model and the image table, so both must outlive it. Head values
 * are taken at construction but records are read later, so the model must not change in between.
 */
#include "model/project_io/project_document_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "model/project/project_model.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/json_values.h"
#include "model/project_file/project_document.h"
#include "model/project_file/record_writers.h"
#include "model/project_io/project_file_limits.h"

using nlohmann::ordered_json;

namespace {

// A name listed here also needs a placeholder in the constructor and a branch in both Count and
// AppendRecord. Without the placeholder the collection is never written; without the Count branch
// it is written as empty.
constexpr std::array<std::string_view, 5> kRecordCollections = {"devices", "tags", "pages", "widgets", "alarms"};

// Reading raises a counter to one past the largest id, so a record with the largest id leaves
// it at 2147483647. The reader refuses that value for the component-instance, recipe and macro
// counters, so it is stored as the largest id; reading the record raises it again.
int StoredCounter(int counter) { return std::min(counter, HmiProjectModel::kMaxId); }

template <typename Record, typename ToJson>
ordered_json RecordArray(const std::vector<Record>& records, ToJson to_json) {
    ordered_json list = ordered_json::array();
    // The JSON type has no reserve of its own, so the underlying vector is reached to avoid
    // regrowth while records are added.
    list.get_ref<ordered_json::array_t&>().reserve(records.size());
    for (const Record& record : records) list.push_back(to_json(record));
    return list;
}

}  // namespace

ProjectDocumentWriter::ProjectDocumentWriter(const HmiProjectModel& hmi, const HmiAccessConfig& access,
                                             const std::unordered_map<std::string, std::string>& image_references)
    : hmi_(hmi), image_references_(image_references), head_(ordered_json::object()) {
    ordered_json& document = head_;
    // An ordered_json object keeps its keys in insertion order, so the order of these statements
    // is the order of keys in the file. The Write helpers add their keys at the point where they
    // are called.
    document["version"] = kProjectFileVersion;
    document["next_device_id"] = hmi.next_device_id;
    document["next_tag_id"] = hmi.next_tag_id;
    document["next_widget_id"] = hmi.next_widget_id;
    document["next_page_id"] = hmi.next_page_id;
    document["current_page_id"] = hmi.current_page_id;
    document["last_device_id"] = hmi.last_device_id;
    document["next_component_instance_id"] = StoredCounter(hmi.next_component_instance_id);
    document["bound_vision_project"] = hmi.bound_vision_project;
    WriteVisualMasters(document, hmi.visual_masters, hmi.next_visual_master_id);
    document["next_recipe_id"] = StoredCounter(hmi.next_recipe_id);
    WriteRecipes(document, hmi.recipes);
    document["next_restricted_macro_id"] = StoredCounter(hmi.next_restricted_macro_id);
    document["restricted_macros"] = RecordArray(hmi.restricted_macros.Records(), MacroToJson);
    WriteTrendConfig(document, hmi.trend);
    WritePlantLinkConfig(document, hmi.plant_link);
    WriteAccessConfig(document, access);
    // These empty arrays only hold the places of their collections: WriteDocument meets the keys
    // here and asks Count and AppendRecord for the content.
    document["devices"] = ordered_json::array();
    document["tags"] = ordered_json::array();
    document["pages"] = ordered_json::array();
    ordered_json colors = ordered_json::array();
    for (const std::uint32_t colour : hmi.favorite_colors) colors.push_back(JsonColor(colour));
    document["favorite_colors"] = std::move(colors);
    document["runtime_language"] = hmi.runtime_language;
    document["localized_texts"] = RecordArray(hmi.localized_texts.Records(), LocalizedTextToJson);
    document["widgets"] = ordered_json::array();
    document["next_alarm_id"] = hmi.next_alarm_id;
    document["alarms"] = ordered_json::array();
}

bool ProjectDocumentWriter::IsRecordCollection(std::string_view key) {
    return std::find(kRecordCollections.begin(), kRecordCollections.end(), key) != kRecordCollections.end();
}

std::size_t ProjectDocumentWriter::Count(std::string_view key) const {
    if (key == "devices") return hmi_.devices.size();
    if (key == "tags") return hmi_.tags.size();
    if (key == "pages") return hmi_.pages.size();
    if (key == "widgets") return hmi_.widgets.size();
    if (key == "alarms") return hmi_.alarms.size();
    return 0;
}

// An index past the end throws std::out_of_range through at(), as does an image reference without
// an entry in the table.
void ProjectDocumentWriter::AppendRecord(std::string_view key, std::size_t index, std::string& text) const {
    if (key == "devices") return AppendRecordText(text, hmi_.devices.at(index));
    if (key == "tags") return AppendRecordText(text, hmi_.tags.at(index));
    // A record is copied only when what is written differs from what it holds.
    if (key == "pages") {
        const HmiPage& page = hmi_.pages.at(index);
        // Looked up even when the page has no background, so the table needs an entry for the
        // empty reference too.
        const std::string& image = image_references_.at(page.background_image);
        if (image == page.background_image) return AppendRecordText(text, page);
        HmiPage stored = page;
        stored.background_image = image;
        return AppendRecordText(text, stored);
    }
    if (key == "widgets") {
        const HmiWidget& widget = hmi_.widgets.at(index);
        const std::string& image = image_references_.at(widget.image_path);
        // Both conditions must hold to skip the copy: a widget with a master needs the master's
        // look merged in even if its image reference is unchanged.
        if (widget.vector_master_id == 0 && image == widget.image_path) {
            return AppendRecordText(text, widget);
        }
        HmiWidget stored = hmi_.CopyWidgetWithMaster(widget);
        // Set after the copy, so the stored reference replaces whatever image path the copy came
        // with.
        stored.image_path = image;
        return AppendRecordText(text, stored);
    }
    if (key == "alarms") return AppendRecordText(text, hmi_.alarms.at(index));
    // An unknown key is an error here, whereas Count answers 0 for it.
    throw std::out_of_range("not a record collection");
}

namespace {

// With `records` false every collection is given a count of 0, so the other keys are written in
// full and the collections stay empty.
void WriteDocument(const ProjectDocumentWriter& writer, ProjectTextWriter& text, bool records = true) {
    // A named key, not a structured binding: clang 14, which builds the fuzzers, cannot capture one.
    for (const auto& item : writer.head().items()) {
        const std::string& key = item.key();
        if (!ProjectDocumentWriter::IsRecordCollection(key)) {
            text.Value(key, item.value());
            continue;
        }
        const std::size_t count = records ? writer.Count(key) : 0;
        // The callback borrows `key` and `writer` by reference, so it is good only for the
        // duration of this call.
        text.List(key, count, [&](std::size_t i, std::string& out) { writer.AppendRecord(key, i, out); });
    }
}

}  // namespace

ProjectTextPieces ProjectDocumentPieces(const ProjectDocumentWriter& writer) {
    ProjectTextWriter text;
    WriteDocument(writer, text);
    return text.FinishPieces();
}

std::size_t ProjectDocumentBytes(const ProjectDocumentWriter& writer) {
    ProjectTextWriter text = ProjectTextWriter::Measuring();
    WriteDocument(writer, text);
    return text.FinishSize();
}

// Subtracting this from ProjectDocumentBytes gives what the records add to the length of the text.
std::size_t ProjectDocumentHeadBytes(const ProjectDocumentWriter& writer) {
    ProjectTextWriter text = ProjectTextWriter::Measuring();
    WriteDocument(writer, text, false);
    return text.FinishSize();
}

// Empty references are kept because AppendRecord looks up every page and widget, including those
// without an image.
std::vector<std::string> ProjectImageReferences(const HmiProjectModel& hmi) {
    std::vector<std::string> references;
    references.reserve(hmi.widgets.size() + hmi.pages.size());
    for (const HmiWidget& widget : hmi.widgets) references.push_back(widget.image_path);
    for (const HmiPage& page : hmi.pages) references.push_back(page.background_image);
    return references;
}

// A repeated reference leaves the first entry in place, so "a", "a", "b" gives two entries. With
// this table AppendRecord finds every image unchanged and copies only widgets that have a master.
std::unordered_map<std::string, std::string> UnchangedImageReferences(const std::vector<std::string>& references) {
    std::unordered_map<std::string, std::string> table;
    for (const std::string& reference : references) table.emplace(reference, reference);
    return table;
}

std::string ProjectDocumentText(const ProjectDocumentWriter& writer) { return ProjectDocumentPieces(writer).Joined(); }
