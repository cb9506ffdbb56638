/*
 * Turns an exception thrown while a project file is read into the one sentence the user sees. The
 * exception's dynamic type decides how exactly the place of the fault can be named, and collection
 * keys are translated on the way.
 */
#include "model/project_io/unreadable_project.h"

#include <map>

#include "model/project_file/document_syntax_error.h"
#include "model/project_file/reading_support.h"

std::string CollectionName(const std::string& key) {
    static const std::map<std::string, std::string> names = {{"visual_masters", "外观母版"},
                                                             {"recipes", "配方"},
                                                             {"devices", "设备"},
                                                             {"tags", "变量"},
                                                             {"pages", "页面"},
                                                             {"localized_texts", "字符串表"},
                                                             {"restricted_macros", "受限动作宏"},
                                                             {"widgets", "控件"},
                                                             {"alarms", "报警"}};
    // A lookup with find leaves the shared map unchanged; an unknown key comes back as it is.
    const auto found = names.find(key);
    return found != names.end() ? found->second : key;
}

std::string UnreadableProjectMessage(const std::exception& fault) {
    std::string place;
    if (const auto* text = dynamic_cast<const DocumentSyntaxError*>(&fault)) {
        place = "第 " + std::to_string(text->line) + " 行第 " + std::to_string(text->column) + " 列";
    } else if (const auto* record = dynamic_cast<const project_reading::RecordReadFailure*>(&fault)) {
        // Without a collection no place is named and only the reason remains. The index counts
        // from 0: index 4 in "tags" reads "变量 第 5 条".
        if (!record->collection.empty())
            place = CollectionName(record->collection) + " 第 " + std::to_string(record->index + 1) + " 条";
    }
    return std::string(kUnreadableProject) + "（" + (place.empty() ? "" : place + "：") + fault.what() + "）";
}
