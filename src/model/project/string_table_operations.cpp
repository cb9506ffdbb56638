#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/project/project_model.h"
#include "model/project_io/project_file_size.h"

void HmiProjectModel::EditLocalizedText(int id) {
    const auto entry = std::find_if(localized_texts.begin(), localized_texts.end(),
                                    [id](const HmiLocalizedText& text) { return text.id == id; });
    if (entry == localized_texts.end()) {
        string_table_selected_id = 0;
        string_table_key.clear();
        string_table_chinese.clear();
        string_table_english.clear();
    } else {
        string_table_selected_id = id;
        string_table_key = entry->key;
        string_table_chinese = entry->chinese;
        string_table_english = entry->english;
    }
    string_table_loaded = true;
}

// The "新增" step of the string table: the new entry takes one more than the largest id and a
// generated key. The key "text.<id>" may already be taken by an entry renamed by hand, and a
// duplicate key could never be saved, so a free suffix is appended then.
int HmiProjectModel::AddLocalizedText() {
    int largest = 0;
    for (const HmiLocalizedText& text : localized_texts) largest = std::max(largest, text.id);
    if (largest >= kMaxId) {
        string_table_error = "字符串表编号已达上限，未新增";
        return 0;
    }
    const int id = largest + 1;

    std::unordered_set<std::string> keys;
    for (const HmiLocalizedText& text : localized_texts) keys.insert(text.key);
    std::string key = "text." + std::to_string(id);
    for (int suffix = 2; keys.count(key) != 0; ++suffix) {
        key = "text." + std::to_string(id) + "_" + std::to_string(suffix);
    }

    HmiLocalizedText entry;
    entry.id = id;
    entry.key = key;
    if (const std::string refusal = ProjectFileGrowthRefusal(*this, RecordFileBytesAtMost(entry)); !refusal.empty()) {
        string_table_error = "新增后" + refusal + "，将无法保存，未新增";
        return 0;
    }
    RunEditStep([&] { localized_texts.push_back(std::move(entry)); });
    EditLocalizedText(id);
    string_table_error.clear();
    return id;
}

int HmiProjectModel::CountLocalizedTextReferences(int id) const {
    return static_cast<int>(std::count_if(widgets.begin(), widgets.end(), [id](const HmiWidget& widget) {
        return widget.text_resource_id == id || widget.vision_start_text_resource_id == id ||
               widget.vision_stop_text_resource_id == id;
    }));
}

bool HmiProjectModel::StoreLocalizedTextEdit() {
    const auto entry =
        std::find_if(localized_texts.begin(), localized_texts.end(),
                     [this](const HmiLocalizedText& text) { return text.id == string_table_selected_id; });
    if (entry == localized_texts.end()) return false;
    const std::string& key = string_table_key;
    if (key.empty()) {
        string_table_error = "唯一键不能为空";
        return false;
    }
    const bool taken = std::any_of(localized_texts.begin(), localized_texts.end(), [&](const HmiLocalizedText& text) {
        return text.id != string_table_selected_id && text.key == key;
    });
    if (taken) {
        string_table_error = "唯一键已存在，修改未应用";
        return false;
    }
    // Called for every keystroke: the workspace's transaction turns the typing into one step.
    HmiLocalizedText& stored = localized_texts.Mutable(entry);
    stored.key = key;
    stored.chinese = string_table_chinese;
    stored.english = string_table_english;
    string_table_error.clear();
    return true;
}

bool HmiProjectModel::RemoveLocalizedText(int id) {
    if (CountLocalizedTextReferences(id) > 0) return false;
    const bool exists = std::any_of(localized_texts.begin(), localized_texts.end(),
                                    [id](const HmiLocalizedText& text) { return text.id == id; });
    if (!exists) return false;
    RunEditStep([&] { EraseLocalizedText(localized_texts, id); });
    EditLocalizedText(0);
    string_table_error.clear();
    return true;
}

// The edit buffers follow the selected entry whenever the model is replaced under them (undo,
// redo, open, new project): stale buffers would write the replaced text back at the next
// keystroke. The selection stays by id, so an entry that comes back is shown again.
void HmiProjectModel::ReloadLocalizedTextEdit() {
    const int selected = string_table_selected_id;
    EditLocalizedText(selected);
    string_table_selected_id = selected;
    string_table_error.clear();
}

std::size_t EraseLocalizedText(RecordList<HmiLocalizedText>& texts, int id) {
    return texts.EraseIf([id](const HmiLocalizedText& text) { return text.id == id; });
}

std::string ToLowerAscii(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}
